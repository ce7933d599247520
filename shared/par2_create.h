// PAR2 recovery files for a set of files: NAME.par2 (the packets that describe the files) and one
// volume NAME.volXX+YY.par2 with the recovery slices, made by Reed-Solomon coding in GF(2^16) as the
// Parity Volume Set 2.0 format has it. The files come in and go out through an interface, so that
// every program (and its tests) brings its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quendra {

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

}  // namespace quendra
