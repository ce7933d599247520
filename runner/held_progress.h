// The bars of an output file written ahead, held until its turn. Portable.
#pragma once

#include <cstdint>
#include <mutex>

#include "runner/transfer_pipeline.h"
#include "shared/fast_sync.h"

namespace quendra::runner {

// The bars of an output written ahead: the run's bar moves at once, so that it shows every output's
// data as they are written; the file's bar holds its steps until the output's turn, so that the file
// bars show the outputs one after the other as before.
class HeldProgress final : public TransferProgress {
public:
    explicit HeldProgress(TransferProgress& total) : total_(total) {}
    void Move(std::int32_t fileMegabytes, std::int32_t totalMegabytes) override {
        std::lock_guard lock(mutex_);
        if (target_ != nullptr) {
            target_->Move(fileMegabytes, totalMegabytes);
        } else {
            total_.Move(0, totalMegabytes);
            held_ += fileMegabytes;
        }
    }
    // Before its turn a cancellation leaves the bars to the output being written.
    void Reset() override {
        std::lock_guard lock(mutex_);
        if (target_ != nullptr) target_->Reset();
        held_ = 0;
    }
    void Pass(TransferProgress& target) {
        std::lock_guard lock(mutex_);
        target_ = &target;
        if (held_ > 0) target.Move(held_, 0);
        held_ = 0;
    }

private:
    TransferProgress& total_;
    FastMutex mutex_;
    TransferProgress* target_ = nullptr;
    std::int32_t held_ = 0;
};

}  // namespace quendra::runner
