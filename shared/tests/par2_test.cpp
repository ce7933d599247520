// PAR2 recovery files made here, read by Debian's par2 (par2cmdline): verified, and used to repair
// files lost or damaged; and the field arithmetic they rest on.
#include "shared/gf16.h"
#include "shared/par2_create.h"
#include "shared/par2_packets.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

namespace quendra {
namespace {

namespace fs = std::filesystem;

TEST(Gf16, FieldRules) {
    EXPECT_EQ(Gf16::Multiply(2, 0x8000), 0x100B) << "the generator polynomial";
    EXPECT_EQ(Gf16::Exp(16), 0x100B);
    EXPECT_EQ(Gf16::Exp(0), 1);
    EXPECT_EQ(Gf16::Exp(65535), 1);
    for (uint32_t a : {1u, 2u, 3u, 0x1234u, 0xFFFFu}) {
        for (uint32_t b : {0u, 1u, 7u, 0x8000u, 0xABCDu}) {
            EXPECT_EQ(Gf16::Multiply(uint16_t(a), uint16_t(b)), Gf16::Multiply(uint16_t(b), uint16_t(a)));
            // Multiplication distributes over addition (XOR).
            EXPECT_EQ(Gf16::Multiply(uint16_t(a), uint16_t(b ^ 0x5555)),
                      Gf16::Multiply(uint16_t(a), uint16_t(b)) ^ Gf16::Multiply(uint16_t(a), 0x5555));
        }
        EXPECT_EQ(Gf16::Power(uint16_t(a), 3), Gf16::Multiply(uint16_t(a), Gf16::Multiply(uint16_t(a), uint16_t(a))));
    }
    uint8_t target[6] = {1, 0, 0, 0, 0xFF, 0xFF};
    const uint8_t source[6] = {0, 0x80, 1, 0, 0, 0};
    Gf16MultiplyAdd(target, source, sizeof target, 2);
    EXPECT_EQ(target[0] | target[1] << 8, 1 ^ 0x100B);
    EXPECT_EQ(target[2] | target[3] << 8, 2);
    EXPECT_EQ(target[4] | target[5] << 8, 0xFFFF);
}

TEST(Par2Packets, ReadBackAndDamageSkipped) {
    const Md5Digest setId = Md5Of("set");
    const std::string packets = Par2Packet(setId, kPar2CreatorType, "abc") + "junk" +
                                Par2Packet(setId, kPar2MainType, std::string(12, 'x'));
    const auto read = ReadPar2Packets(packets);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].type, kPar2CreatorType);
    EXPECT_EQ(read[0].body, std::string("abc\0", 4));
    EXPECT_EQ(read[1].type, kPar2MainType);
    EXPECT_EQ(read[1].setId, setId);
    std::string damaged = packets;
    damaged[66] ^= 1;  // the first packet's body
    ASSERT_EQ(ReadPar2Packets(damaged).size(), 1u);
    EXPECT_EQ(ReadPar2Packets(damaged)[0].type, kPar2MainType);
    // A packet cut short is not read; a length past the end is not trusted.
    ASSERT_EQ(ReadPar2Packets(packets.substr(0, 100)).size(), 1u);
    EXPECT_EQ(ReadPar2Packets(packets.substr(0, 100))[0].type, kPar2CreatorType);
    std::string longer = packets;
    longer[8] = '\x7f';
    EXPECT_EQ(ReadPar2Packets(longer).size(), 1u);
    EXPECT_EQ(Crc32(0, reinterpret_cast<const uint8_t*>("123456789"), 9), 0xCBF43926u);
    // Carried across blocks of any length, eight bytes a step or one.
    const std::string text = "The quick brown fox jumps over the lazy dog, twice: the quick brown fox.";
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    for (size_t cut : {size_t{0}, size_t{3}, size_t{8}, size_t{13}, text.size()}) {
        EXPECT_EQ(Crc32(Crc32(0, bytes, cut), bytes + cut, text.size() - cut), Crc32(0, bytes, text.size())) << cut;
    }
    EXPECT_EQ(Crc32(0, reinterpret_cast<const uint8_t*>(text.data()), 43), 0x414FA339u) << "the fox's sentence";
}

// Input files and the two recovery files in one folder.
class FolderIo final : public Par2Io {
public:
    FolderIo(fs::path folder, std::vector<std::string> inputs, std::vector<std::string> outputs)
        : folder_(std::move(folder)), inputs_(std::move(inputs)), outputs_(std::move(outputs)) {}
    int64_t ReadAt(size_t index, int64_t offset, uint8_t* buffer, size_t length) override {
        std::ifstream in(folder_ / inputs_[index], std::ios::binary);
        in.seekg(offset);
        in.read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(length));
        return in.gcount();
    }
    bool WriteAt(int output, int64_t offset, const uint8_t* bytes, size_t length) override {
        const fs::path path = folder_ / outputs_[static_cast<size_t>(output)];
        if (!fs::exists(path)) std::ofstream(path, std::ios::binary).flush();
        std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(offset);
        out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(length));
        return static_cast<bool>(out);
    }

private:
    fs::path folder_;
    std::vector<std::string> inputs_, outputs_;
};

std::string Bytes(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

int Par2(const fs::path& folder, const std::string& arguments) {
    const std::string command = "cd '" + folder.string() + "' && par2 " + arguments + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Set {
    fs::path folder;
    std::vector<std::pair<std::string, std::string>> files;  // name, content
    std::vector<std::string> recovery;
    ~Set() { fs::remove_all(folder); }
};

std::unique_ptr<Set> MakeSet(uint32_t recoveryCount) {
    auto set = std::make_unique<Set>();
    char pattern[] = "/tmp/par2-test-XXXXXX";
    set->folder = mkdtemp(pattern);
    // Pieces of one size and a shorter last one, and small side files, one of a length not a multiple of 4.
    set->files = {{"映像.bin.001", Bytes(40000, 1)}, {"映像.bin.002", Bytes(40000, 2)}, {"映像.bin.003", Bytes(12345, 3)},
                  {"映像.bin.tcm", "3\r\n001 0 40000\r\n"}, {"映像.bin.sha256", Bytes(301, 4)}};
    std::vector<Par2InputFile> inputs;
    std::vector<std::string> names;
    for (const auto& [name, content] : set->files) {
        WriteAll(set->folder / name, content);
        inputs.push_back({name, static_cast<int64_t>(content.size())});
        names.push_back(name);
    }
    set->recovery = Par2FileNames("映像.bin", recoveryCount);
    FolderIo io(set->folder, names, set->recovery);
    EXPECT_TRUE(CreatePar2(inputs, Par2SliceSizeFor(inputs), recoveryCount, io));
    return set;
}

TEST(Par2Create, Par2cmdlineVerifiesAndRepairsWithOurFiles) {
    ASSERT_EQ(std::system("par2 -V >/dev/null 2>&1"), 0) << "par2 (par2cmdline) is needed: tools/setup-machine";
    struct Case {
        const char* label;
        uint32_t recoveryCount;
        void (*damage)(const fs::path& folder);
        bool repairable;
    } cases[] = {
        {"a piece gone", 1, [](const fs::path& f) { fs::remove(f / "映像.bin.002"); }, true},
        {"the last piece cut short", 1, [](const fs::path& f) { fs::resize_file(f / "映像.bin.003", 1000); }, true},
        {"a flipped byte", 1,
         [](const fs::path& f) {
             std::string bytes = ReadAll(f / "映像.bin.001");
             bytes[777] ^= 4;
             WriteAll(f / "映像.bin.001", bytes);
         },
         true},
        {"a side file gone", 1, [](const fs::path& f) { fs::remove(f / "映像.bin.tcm"); }, true},
        {"two pieces gone, two slices", 2,
         [](const fs::path& f) {
             fs::remove(f / "映像.bin.001");
             fs::remove(f / "映像.bin.003");
         },
         true},
        {"two pieces gone, one slice", 1,
         [](const fs::path& f) {
             fs::remove(f / "映像.bin.001");
             fs::remove(f / "映像.bin.002");
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto set = MakeSet(c.recoveryCount);
        EXPECT_EQ(Par2(set->folder, "verify -q '" + set->recovery[0] + "'"), 0) << "a sound set";
        c.damage(set->folder);
        EXPECT_NE(Par2(set->folder, "verify -q '" + set->recovery[0] + "'"), 0);
        EXPECT_EQ(Par2(set->folder, "repair -q '" + set->recovery[0] + "'") == 0, c.repairable);
        if (!c.repairable) continue;
        for (const auto& [name, content] : set->files) EXPECT_EQ(ReadAll(set->folder / name), content) << name;
    }
}

TEST(Par2Create, OurPacketsReadBack) {
    const auto set = MakeSet(2);
    const std::string index = ReadAll(set->folder / set->recovery[0]);
    const std::string volume = ReadAll(set->folder / set->recovery[1]);
    const auto described = ReadPar2Packets(index);
    const auto all = ReadPar2Packets(volume);
    ASSERT_EQ(described.size(), 1 + 2 * set->files.size() + 1);  // main, file and slice packets, creator
    ASSERT_EQ(all.size(), described.size() + 2);
    EXPECT_EQ(described[0].type, kPar2MainType);
    EXPECT_EQ(all.back().type, kPar2RecoverySliceType);
}

}  // namespace
}  // namespace quendra
