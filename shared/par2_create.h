// PAR2 recovery files for a set of files: NAME.par2 (the packets that describe the files) and one
// volume NAME.volXX+YY.par2 with the recovery slices, made by Reed-Solomon coding in GF(2^16) as the
// Parity Volume Set 2.0 format has it. The files come in and go out through an interface, so that
// every program (and its tests) brings its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shared/par2_packets.h"

namespace quendra {

// A file's MD5s as its packets carry them: the whole file's and each slice's, the last slice as if
// zero bytes filled it up.
struct Par2FileDigests {
    Md5Digest whole{};
    std::vector<Md5Digest> slices;
};

// Takes a file's MD5s from its bytes in order, wherever they pass: a program that has each file's
// bytes in hand anyway (as a split has its pieces while it writes them) hands the digests to
// CreatePar2, which then spares the file its own pass of MD5, the longest serial work of the making.
class Par2FileHasher {
public:
    Par2FileHasher(int64_t size, int64_t sliceSize);
    void Update(const uint8_t* bytes, size_t length);
    // False unless exactly size bytes came.
    bool Finish(Par2FileDigests& digests);

private:
    void EndSlice();
    int64_t size_;
    int64_t sliceSize_;
    int64_t done_ = 0;
    int64_t inSlice_ = 0;
    bool oneSlice_;
    Md5 whole_, slice_;
    std::vector<Md5Digest> slices_;
};

struct Par2InputFile {
    std::string name;  // as the recovery files carry it: the file's name without folder, UTF-8
    int64_t size = 0;  // more than 0
};

class Par2Io {
public:
    virtual ~Par2Io() = default;
    // Up to length bytes of input file index from offset on; fewer only at its end, -1 on failure.
    virtual int64_t ReadAt(size_t index, int64_t offset, uint8_t* buffer, size_t length) = 0;
    // Output file 0 is NAME.par2, 1 the volume; false on failure.
    virtual bool WriteAt(int output, int64_t offset, const uint8_t* bytes, size_t length) = 0;
};

// The two file names for baseName (NAME) and recoveryCount slices.
std::vector<std::string> Par2FileNames(const std::string& baseName, uint32_t recoveryCount);

// The slice size that lets recoveryCount slices rebuild any recoveryCount of the files: the largest
// file's size, rounded up to a multiple of 4.
int64_t Par2SliceSizeFor(const std::vector<Par2InputFile>& files);

struct Par2Limits {
    static constexpr size_t kMostSlices = 32768;  // input slices that get constants of their own
};

// Writes both files; false when a read or write fails or the files need more slices than PAR2 has.
bool CreatePar2(const std::vector<Par2InputFile>& files, int64_t sliceSize, uint32_t recoveryCount, Par2Io& io);
// The same with the MD5s of some files taken beforehand (by a Par2FileHasher for this slice size):
// digests[i] for files[i], or none; an empty list for none at all. False also when a file's digests
// have another count of slices.
bool CreatePar2(const std::vector<Par2InputFile>& files, int64_t sliceSize, uint32_t recoveryCount, Par2Io& io,
                const std::vector<std::optional<Par2FileDigests>>& digests);

}  // namespace quendra
