// PAR2 creation on a set in a folder: PIECES random pieces of PIECE_MIB MiB and two small side files,
// recovery for one lost piece made by the program's own code (the runner's on Windows, quendra-split's
// elsewhere), ROUNDS times; beside it the floors of its critical path on one core: MD5 and CRC-32 of
// one piece from memory.
// Usage: par2_create_speed FOLDER [PIECE_MIB] [PIECES] [ROUNDS]   Prints seconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "shared/par2_packets.h"
#ifdef _WIN32
#include "runner/recovery_files.h"
#include "shared/codepage.h"
#else
#include "posix/split_recovery.h"
#endif

using namespace quendra;

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct SetFile {
    std::string path;
    std::string name;
};

bool MakeRecovery(const std::string& folder, const std::vector<SetFile>& set) {
#ifdef _WIN32
    std::vector<std::wstring> paths;
    for (const SetFile& file : set) paths.push_back(Utf8ToWide(file.path).value_or(std::wstring()));
    std::vector<std::wstring> written;
    std::wstring error;
    const bool made = runner::WriteRecoveryFiles(Utf8ToWide(folder).value_or(std::wstring()), L"set.bin", paths, 1,
                                                 &written, &error);
    if (!made) std::fprintf(stderr, "recovery files not made: %ls\n", error.c_str());
    return made;
#else
    std::vector<posix::RecoveryInput> inputs;
    for (const SetFile& file : set) inputs.push_back({file.path, file.name});
    const posix::RecoveryOutcome outcome = posix::WriteRecoveryFiles(inputs, folder + "set.bin", "set.bin", 1);
    if (!outcome.made) std::fprintf(stderr, "recovery files not made (errno %d)\n", outcome.error);
    return outcome.made;
#endif
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: par2_create_speed FOLDER [PIECE_MIB] [PIECES] [ROUNDS]\n");
        return 2;
    }
#ifdef _WIN32
    const std::string folder = std::string(argv[1]) + "\\";
#else
    const std::string folder = std::string(argv[1]) + "/";
#endif
    const size_t pieceBytes = static_cast<size_t>(argc > 2 ? std::atoi(argv[2]) : 512) << 20;
    const int pieces = argc > 3 ? std::atoi(argv[3]) : 4;
    const int rounds = argc > 4 ? std::atoi(argv[4]) : 3;
    std::vector<uint8_t> data(pieceBytes);
    std::mt19937_64 random(42);
    std::vector<SetFile> inputs;
    for (int p = 0; p < pieces; ++p) {
        for (size_t i = 0; i + 8 <= data.size(); i += 8) {
            const uint64_t word = random();
            std::copy_n(reinterpret_cast<const uint8_t*>(&word), 8, data.data() + i);
        }
        char name[32];
        std::snprintf(name, sizeof name, "set.bin.%03d", p + 1);
        std::ofstream(folder + name, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                                            static_cast<std::streamsize>(data.size()));
        inputs.push_back({folder + name, name});
    }
    for (const auto& [name, bytes] : {std::pair{"set.bin.tcm", 1000}, {"set.bin.sha256", 400}}) {
        std::ofstream(folder + name, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), bytes);
        inputs.push_back({folder + name, name});
    }

    std::vector<double> times;
    for (int r = 0; r < rounds; ++r) {
        // As after a split: no recovery files of an earlier run to cut short.
        std::remove((folder + "set.bin.par2").c_str());
        std::remove((folder + "set.bin.vol0+1.par2").c_str());
        const auto start = std::chrono::steady_clock::now();
        const bool made = MakeRecovery(folder, inputs);
        times.push_back(Seconds(start));
        if (!made) return 1;
        std::printf("round %d: %.3f s\n", r + 1, times.back());
    }
    std::printf("recovery for one of %d pieces of %zu MiB: median %.3f s\n", pieces, pieceBytes >> 20, Median(times));

    auto start = std::chrono::steady_clock::now();
    Md5 md5;
    md5.Update(data.data(), data.size());
    const Md5Digest digest = md5.Final();
    const double md5Seconds = Seconds(start);
    start = std::chrono::steady_clock::now();
    const uint32_t crc = Crc32(0, data.data(), data.size());
    const double crcSeconds = Seconds(start);
    std::printf("one core, one piece from memory: MD5 %.3f s, CRC-32 %.3f s\n", md5Seconds, crcSeconds);
    return (digest[0] ^ crc) == 0x100 ? 1 : 0;  // keeps the work from being optimised away
}
