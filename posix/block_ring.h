// A few buffers handed between the thread that reads (and checks, and decrypts) the split files
// and the thread that writes the restore file, so that reading and writing overlap.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace quendra::posix {

class BlockRing {
public:
    BlockRing(size_t count, size_t bytes);

    // Reader: a buffer to fill; nullptr once the writer has stopped.
    uint8_t* TakeFree();
    // Reader: n bytes of the buffer are ready to be written.
    void PutFilled(uint8_t* buffer, int64_t n);
    // Reader: nothing more will come.
    void Finish();

    // Writer: the next filled buffer; false when the reader finished and all were written.
    bool TakeFilled(uint8_t*& buffer, int64_t& n);
    // Writer: the buffer may be filled again.
    void GiveBack(uint8_t* buffer);
    // Writer: the reader is to stop (the restore file cannot be written).
    void Stop();

private:
    std::vector<std::unique_ptr<uint8_t[]>> storage_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<uint8_t*> free_;
    std::deque<std::pair<uint8_t*, int64_t>> filled_;
    bool finished_ = false;
    bool stopped_ = false;
};

}  // namespace quendra::posix
