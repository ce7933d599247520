// The SHA-256 of a whole source while its output files are read on several lanes at once: each
// output's data join the digest in the output's turn, the lanes of later outputs waiting for it.
// Portable.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "shared/fast_sync.h"
#include "shared/sha256.h"

namespace quendra::runner {

class OrderedDigest {
public:
    // Adds output's next bytes once every output before it is whole in the digest; outputEnds
    // passes the turn on. False when the wait ended by cancel or Abandon (nothing added).
    bool Feed(size_t output, const std::uint8_t* bytes, size_t length, bool outputEnds,
              const std::atomic<bool>& cancel);
    // Every wait gives up, now and later; the digest is unknown from then on.
    void Abandon();
    // The digest once outputCount outputs have passed whole; nullopt otherwise. Once.
    std::optional<Sha256Digest> Result(size_t outputCount);

private:
    FastMutex mutex_;
    FastCondition turn_;
    size_t next_ = 0;  // the output whose bytes go in now
    bool abandoned_ = false;
    Sha256 hash_;      // only the lane whose turn it is touches it
};

}  // namespace quendra::runner
