// PAR2 recovery files made here, read by Debian's par2 (par2cmdline): verified, and used to repair
// files lost or damaged; our repair with our files and with par2cmdline's; and the field
// arithmetic they rest on.
#include "shared/gf16.h"
#include "shared/par2_create.h"
#include "shared/par2_packets.h"
#include "shared/par2_repair.h"
#include "shared/par2_set.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <climits>
#include <map>
#include <mutex>
#include <optional>
#include <cstring>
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

using SetFiles = std::vector<std::pair<std::string, std::string>>;

// Pieces of one size and a shorter last one, and small side files, one of a length not a multiple of 4.
SetFiles SmallSet() {
    return {{"映像.bin.001", Bytes(40000, 1)}, {"映像.bin.002", Bytes(40000, 2)}, {"映像.bin.003", Bytes(12345, 3)},
            {"映像.bin.tcm", "3\r\n001 0 40000\r\n"}, {"映像.bin.sha256", Bytes(301, 4)}};
}

// sliceSize 0: one slice for the largest file, as the programs choose.
std::unique_ptr<Set> MakeSet(uint32_t recoveryCount, SetFiles files = SmallSet(), int64_t sliceSize = 0) {
    auto set = std::make_unique<Set>();
    char pattern[] = "/tmp/par2-test-XXXXXX";
    set->folder = mkdtemp(pattern);
    set->files = std::move(files);
    std::vector<Par2InputFile> inputs;
    std::vector<std::string> names;
    for (const auto& [name, content] : set->files) {
        WriteAll(set->folder / name, content);
        inputs.push_back({name, static_cast<int64_t>(content.size())});
        names.push_back(name);
    }
    set->recovery = Par2FileNames("映像.bin", recoveryCount);
    FolderIo io(set->folder, names, set->recovery);
    EXPECT_TRUE(CreatePar2(inputs, sliceSize != 0 ? sliceSize : Par2SliceSizeFor(inputs), recoveryCount, io));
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

// Slices longer than the coding's stripe and part, several to a file, the last ones partly filled:
// every slice's checksums are taken in stretches and joined.
TEST(Par2Create, Par2cmdlineRepairsSlicesOfSeveralStripes) {
    const int64_t sliceSize = (4 << 20) + 300000;
    const auto set = MakeSet(3, {{"大.bin.001", Bytes(2 * sliceSize + 511393, 5)}, {"大.bin.002", Bytes(4700001, 6)},
                                 {"大.bin.tcm", Bytes(1234, 7)}},
                             sliceSize);
    EXPECT_EQ(Par2(set->folder, "verify -q '" + set->recovery[0] + "'"), 0);
    fs::remove(set->folder / "大.bin.001");
    EXPECT_EQ(Par2(set->folder, "repair -q '" + set->recovery[0] + "'"), 0);
    EXPECT_EQ(ReadAll(set->folder / "大.bin.001"), set->files[0].second);
}

// Input files and the two recovery files in memory; reads of the first input or writes of the volume
// that reach a given offset fail.
struct MemoryIo final : Par2Io {
    std::vector<std::string> inputs;
    int64_t failReadsFrom = INT64_MAX;  // of the first input
    int64_t failWritesFrom = INT64_MAX;  // of the volume
    std::string outputs[2];
    std::mutex mutex;
    int64_t ReadAt(size_t index, int64_t offset, uint8_t* buffer, size_t length) override {
        if (index == 0 && offset + static_cast<int64_t>(length) > failReadsFrom) return -1;
        const std::string& file = inputs[index];
        const size_t n = std::min(length, file.size() - static_cast<size_t>(offset));
        std::memcpy(buffer, file.data() + offset, n);
        return static_cast<int64_t>(n);
    }
    bool WriteAt(int output, int64_t offset, const uint8_t* bytes, size_t length) override {
        if (output == 1 && offset + static_cast<int64_t>(length) > failWritesFrom) return false;
        std::lock_guard lock(mutex);
        std::string& file = outputs[output];
        if (file.size() < static_cast<size_t>(offset) + length) file.resize(static_cast<size_t>(offset) + length);
        std::memcpy(file.data() + offset, bytes, length);
        return true;
    }
};
// A read or a write that fails on the way ends the making with false, whichever thread meets it.
TEST(Par2Create, AFailingReadOrWriteFails) {
    const int64_t size = 9 << 20;  // a slice of three stripes
    const std::vector<std::string> inputs = {Bytes(size, 8), Bytes(size / 2, 9)};
    for (const auto& [readsFrom, writesFrom] : {std::pair<int64_t, int64_t>{size - 100, INT64_MAX}, {1 << 20, INT64_MAX},
                                                {INT64_MAX, 6 << 20}, {INT64_MAX, 100}}) {
        MemoryIo io;
        io.inputs = inputs;
        io.failReadsFrom = readsFrom;
        io.failWritesFrom = writesFrom;
        const std::vector<Par2InputFile> files = {{"a", size}, {"b", size / 2}};
        EXPECT_FALSE(CreatePar2(files, size, 1, io)) << "reads fail from " << readsFrom << ", writes from " << writesFrom;
    }
}

// MD5s taken beforehand, as a program that has the files' bytes in hand takes them (in chunks of
// any length), make the same recovery files as the making's own pass; digests of another slice
// size are refused.
TEST(Par2Create, DigestsTakenBeforehandMakeTheSameFiles) {
    const int64_t sliceSize = 300000;
    const std::vector<std::string> inputs = {Bytes(700001, 10), Bytes(300000, 11), Bytes(999, 12)};
    std::vector<Par2InputFile> files;
    std::vector<std::optional<Par2FileDigests>> digests;
    for (size_t i = 0; i < inputs.size(); ++i) {
        files.push_back({"f" + std::to_string(i), static_cast<int64_t>(inputs[i].size())});
        Par2FileHasher hasher(files.back().size, sliceSize);
        const auto* bytes = reinterpret_cast<const uint8_t*>(inputs[i].data());
        for (size_t at = 0, step = 1; at < inputs[i].size(); at += step, step = step * 7 % 65521 + 1) {
            hasher.Update(bytes + at, std::min(step, inputs[i].size() - at));
        }
        Par2FileDigests taken;
        ASSERT_TRUE(hasher.Finish(taken));
        // The middle file's are left for the making to take.
        digests.push_back(i == 1 ? std::nullopt : std::optional(taken));
    }
    MemoryIo own, given;
    own.inputs = given.inputs = inputs;
    ASSERT_TRUE(CreatePar2(files, sliceSize, 2, own));
    ASSERT_TRUE(CreatePar2(files, sliceSize, 2, given, digests));
    EXPECT_TRUE(own.outputs[0] == given.outputs[0] && own.outputs[1] == given.outputs[1]);
    MemoryIo other;
    other.inputs = inputs;
    EXPECT_FALSE(CreatePar2(files, sliceSize / 2, 2, other, digests)) << "digests of another slice size";

    Par2FileHasher shortOne(10, sliceSize), longOne(10, sliceSize);
    shortOne.Update(reinterpret_cast<const uint8_t*>("123456789"), 9);
    longOne.Update(reinterpret_cast<const uint8_t*>("12345678901"), 11);
    Par2FileDigests unused;
    EXPECT_FALSE(shortOne.Finish(unused));
    EXPECT_FALSE(longOne.Finish(unused));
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

// A file of the folder as a source of packets.
class FileSource final : public Par2Source {
public:
    explicit FileSource(fs::path path) : path_(std::move(path)) {}
    int64_t Size() override { return static_cast<int64_t>(fs::file_size(path_)); }
    int64_t ReadAt(int64_t offset, uint8_t* buffer, size_t length) override {
        std::ifstream in(path_, std::ios::binary);
        in.seekg(offset);
        in.read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(length));
        return in.gcount();
    }

private:
    fs::path path_;
};

// The set's files read from one folder by the names the set carries, rebuilt ones kept in memory.
class RepairFolderIo final : public Par2RepairIo {
public:
    RepairFolderIo(fs::path folder, const Par2Set& set, std::vector<FileSource>& sources)
        : rebuilt_(set.files.size()), folder_(std::move(folder)), set_(set), sources_(sources) {}
    int64_t FileSize(size_t index) override {
        std::error_code error;
        const auto size = fs::file_size(folder_ / set_.files[index].name, error);
        return error ? -1 : static_cast<int64_t>(size);
    }
    int64_t ReadFile(size_t index, int64_t offset, uint8_t* buffer, size_t length) override {
        return FileSource(folder_ / set_.files[index].name).ReadAt(offset, buffer, length);
    }
    int64_t ReadRecovery(size_t source, int64_t offset, uint8_t* buffer, size_t length) override {
        return sources_[source].ReadAt(offset, buffer, length);
    }
    bool WriteRebuilt(size_t index, int64_t offset, const uint8_t* bytes, size_t length) override {
        std::string& file = rebuilt_[index];
        if (file.size() < static_cast<size_t>(offset) + length) file.resize(static_cast<size_t>(offset) + length);
        std::memcpy(file.data() + offset, bytes, length);
        return true;
    }
    std::vector<std::string> rebuilt_;

private:
    fs::path folder_;
    const Par2Set& set_;
    std::vector<FileSource>& sources_;
};

std::vector<FileSource> RecoveryFiles(const fs::path& folder) {
    std::vector<FileSource> sources;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".par2") sources.emplace_back(entry.path());
    }
    return sources;
}

std::vector<Par2Source*> Pointers(std::vector<FileSource>& sources) {
    std::vector<Par2Source*> pointers;
    for (FileSource& source : sources) pointers.push_back(&source);
    return pointers;
}

// Our repair, on our files (one slice a file) and on par2cmdline's (several slices a file, slice
// sizes that are and are not powers of two): the bad slices counted, the files rebuilt byte for
// byte, the set's own files left as they are; too little recovery data counted and refused.
TEST(Par2Repair, RebuildsFromOursAndPar2cmdlinesFiles) {
    ASSERT_EQ(std::system("par2 -V >/dev/null 2>&1"), 0) << "par2 (par2cmdline) is needed: tools/setup-machine";
    struct Case {
        const char* label;
        const char* create;  // par2cmdline's options, or nullptr for ours with this many slices
        uint32_t ourRecovery;
        std::vector<std::string> gone;
        std::string flipped;
        std::string truncated;
        size_t needed;
        size_t available;
    } cases[] = {
        {"ours, a piece gone", nullptr, 1, {"映像.bin.002"}, "", "", 1, 1},
        {"ours, a flipped byte", nullptr, 1, {}, "映像.bin.001", "", 1, 1},
        {"ours, cut short", nullptr, 1, {}, "", "映像.bin.003", 1, 1},
        {"ours, a side file and a piece gone", nullptr, 2, {"映像.bin.tcm", "映像.bin.001"}, "", "", 2, 2},
        {"ours, two gone, one slice", nullptr, 1, {"映像.bin.001", "映像.bin.002"}, "", "", 2, 1},
        {"par2, 1028-byte slices, a piece gone", "-s1028 -c40", 0, {"映像.bin.002"}, "", "", 39, 40},
        {"par2, 512-byte slices, a flipped byte", "-s512 -c3", 0, {}, "映像.bin.001", "", 1, 3},
        {"par2, 4096-byte slices, cut short and a side file gone", "-s4096 -c5", 0, {"映像.bin.tcm"}, "",
         "映像.bin.003", 5, 5},
        {"par2, too few slices", "-s4096 -c5", 0, {"映像.bin.001"}, "", "", 10, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto set = MakeSet(c.create ? 1 : c.ourRecovery);
        if (c.create) {
            for (const std::string& name : set->recovery) fs::remove(set->folder / name);
            std::string names;
            for (const auto& [name, content] : set->files) names += " '" + name + "'";
            ASSERT_EQ(Par2(set->folder, std::string("create -q -n1 ") + c.create + " made.par2" + names), 0);
        }
        for (const std::string& name : c.gone) fs::remove(set->folder / name);
        if (!c.flipped.empty()) {
            std::string bytes = ReadAll(set->folder / c.flipped);
            bytes[777] ^= 4;
            WriteAll(set->folder / c.flipped, bytes);
        }
        if (!c.truncated.empty()) fs::resize_file(set->folder / c.truncated, 1000);
        std::map<std::string, std::string> before;
        for (const auto& entry : fs::directory_iterator(set->folder)) before[entry.path().filename()] = ReadAll(entry.path());

        std::vector<FileSource> sources = RecoveryFiles(set->folder);
        const std::optional<Par2Set> read = ReadPar2Set(Pointers(sources));
        ASSERT_TRUE(read);
        ASSERT_EQ(read->files.size(), set->files.size());
        RepairFolderIo io(set->folder, *read, sources);
        const Par2Verdict verdict = CheckPar2Files(*read, io);
        EXPECT_EQ(verdict.needed, c.needed);
        EXPECT_EQ(verdict.available, c.available);
        EXPECT_FALSE(verdict.AllSound());
        const Par2RebuildResult result = RebuildPar2Files(*read, verdict, io);
        for (const auto& entry : fs::directory_iterator(set->folder)) {
            EXPECT_EQ(ReadAll(entry.path()), before[entry.path().filename()]) << "the set stays as it is";
        }
        if (c.needed > c.available) {
            EXPECT_EQ(result, Par2RebuildResult::Unsolvable);
            continue;
        }
        ASSERT_EQ(result, Par2RebuildResult::Rebuilt);
        size_t rebuilt = 0;
        for (size_t i = 0; i < read->files.size(); ++i) {
            if (verdict.files[i] == Par2FileState::Sound) continue;
            ++rebuilt;
            const auto original = std::find_if(set->files.begin(), set->files.end(),
                                               [&](const auto& file) { return file.first == read->files[i].name; });
            ASSERT_NE(original, set->files.end());
            EXPECT_EQ(io.rebuilt_[i], original->second) << original->first;
        }
        EXPECT_EQ(rebuilt, c.gone.size() + !c.flipped.empty() + !c.truncated.empty());
    }
}

// Damage inside the recovery files: a broken recovery packet is not counted, a broken description
// is read from its copy in the other file, and without any sound main packet there is no set.
TEST(Par2Repair, DamagedRecoveryFilesAreReadAroundTheirDamage) {
    const auto set = MakeSet(2);
    const fs::path volume = set->folder / set->recovery[1];
    std::string bytes = ReadAll(volume);
    bytes[bytes.size() - 100] ^= 1;  // the last recovery slice
    bytes[70] ^= 1;                  // the main packet of the volume; the index has another
    WriteAll(volume, bytes);
    std::vector<FileSource> sources = RecoveryFiles(set->folder);
    std::optional<Par2Set> read = ReadPar2Set(Pointers(sources));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->recovery.size(), 1u);
    EXPECT_EQ(read->sliceSize, 40000);
    // The quick look reads no slice's data: it counts the broken slice too, and finds the same files.
    const std::optional<Par2Set> glance = ReadPar2Set(Pointers(sources), Par2Reading::Descriptions);
    ASSERT_TRUE(glance);
    EXPECT_EQ(glance->recovery.size(), 2u);
    EXPECT_EQ(glance->files.size(), read->files.size());
    fs::remove(set->folder / set->recovery[0]);
    sources = RecoveryFiles(set->folder);
    EXPECT_FALSE(ReadPar2Set(Pointers(sources)));
}

}  // namespace
}  // namespace quendra
