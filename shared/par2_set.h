// The description of a PAR2 recovery set read back from its files: the main packet, each file's
// description and slice checksums, and where the recovery slices lie. The files are outside input:
// every length is checked, every damaged packet is passed over, and the names they carry are only
// data for the caller to match against files it found itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shared/par2_packets.h"

namespace quendra {

class Par2Source {
public:
    virtual ~Par2Source() = default;
    virtual int64_t Size() = 0;
    // Up to length bytes from offset on; fewer only at the end, -1 on failure.
    virtual int64_t ReadAt(int64_t offset, uint8_t* buffer, size_t length) = 0;
};

struct Par2SliceCheck {
    Md5Digest md5{};
    uint32_t crc = 0;
};

struct Par2File {
    Md5Digest id{};
    std::string name;  // as the set carries it; never a path
    int64_t size = 0;
    std::vector<Par2SliceCheck> slices;  // one per slice of sliceSize, the last one hashed as padded with zeros
};

struct Par2RecoverySlice {
    size_t source = 0;       // index in the caller's list of sources
    int64_t dataOffset = 0;  // of the slice's sliceSize bytes
    uint32_t exponent = 0;
};

struct Par2Set {
    int64_t sliceSize = 0;
    std::vector<Par2File> files;  // the recovery set in the main packet's order
    std::vector<Par2RecoverySlice> recovery;  // sound ones, one per exponent
    size_t SliceCount() const;
};

// Whole: every recovery slice's data is read and checked. Descriptions: a quick look that takes the
// recovery slices' headers at their word, so that only the small packets are read.
enum class Par2Reading { Whole, Descriptions };

// nullopt when no sound main packet with a sound description and checksums of each of its files is found.
std::optional<Par2Set> ReadPar2Set(const std::vector<Par2Source*>& sources, Par2Reading reading = Par2Reading::Whole);

// The log of the constant of the set's n-th input slice, counted over the files in order: the n-th
// number that shares no factor with 65535.
std::vector<uint32_t> Par2ConstantLogs(size_t count);

}  // namespace quendra
