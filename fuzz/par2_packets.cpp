// PAR2 recovery files as a repair reads them: the packets found in damaged bytes, the set they
// describe, and the check and rebuild of its files (the input standing for every file of the set).
#include <cstring>

#include "fuzz/fuzz_input.h"
#include "shared/par2_packets.h"
#include "shared/par2_repair.h"
#include "shared/par2_set.h"

namespace {

std::string_view input;

int64_t ReadInput(int64_t offset, uint8_t* buffer, size_t length) {
    if (offset < 0 || static_cast<uint64_t>(offset) > input.size()) __builtin_trap();
    const size_t n = std::min(length, input.size() - static_cast<size_t>(offset));
    std::memcpy(buffer, input.data() + offset, n);
    return static_cast<int64_t>(n);
}

class InputSource final : public quendra::Par2Source {
public:
    int64_t Size() override { return static_cast<int64_t>(input.size()); }
    int64_t ReadAt(int64_t offset, uint8_t* buffer, size_t length) override { return ReadInput(offset, buffer, length); }
};

class InputIo final : public quendra::Par2RepairIo {
public:
    explicit InputIo(const quendra::Par2Set& set) : set_(set) {}
    int64_t FileSize(size_t index) override { return index % 2 ? -1 : static_cast<int64_t>(input.size()); }
    int64_t ReadFile(size_t, int64_t offset, uint8_t* buffer, size_t length) override {
        return ReadInput(offset, buffer, length);
    }
    int64_t ReadRecovery(size_t source, int64_t offset, uint8_t* buffer, size_t length) override {
        if (source != 0) __builtin_trap();
        return ReadInput(offset, buffer, length);
    }
    // Every rebuilt byte lies inside its file.
    bool WriteRebuilt(size_t index, int64_t offset, const uint8_t*, size_t length) override {
        if (index >= set_.files.size() || offset < 0 || offset + static_cast<int64_t>(length) > set_.files[index].size) {
            __builtin_trap();
        }
        return true;
    }

private:
    const quendra::Par2Set& set_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto packets = quendra::ReadPar2Packets(quendra::fuzz::Bytes(data, size));
    for (const quendra::Par2PacketView& packet : packets) {
        // Each packet lies inside the input and carries its body whole.
        if (packet.body.data() < reinterpret_cast<const char*>(data) ||
            packet.body.data() + packet.body.size() > reinterpret_cast<const char*>(data) + size || packet.type.size() != 16) {
            __builtin_trap();
        }
    }
    input = std::string_view(reinterpret_cast<const char*>(data), size);
    InputSource source;
    // The quick look takes the recovery slices at their headers' word; they still lie inside the input.
    const std::optional<quendra::Par2Set> glance = quendra::ReadPar2Set({&source}, quendra::Par2Reading::Descriptions);
    if (glance) {
        for (const quendra::Par2RecoverySlice& slice : glance->recovery) {
            if (slice.dataOffset < 0 || slice.dataOffset + glance->sliceSize > static_cast<int64_t>(size)) __builtin_trap();
        }
    }
    const std::optional<quendra::Par2Set> set = quendra::ReadPar2Set({&source});
    if (!set) return 0;
    for (const quendra::Par2RecoverySlice& slice : set->recovery) {
        if (slice.dataOffset < 0 || slice.dataOffset + set->sliceSize > static_cast<int64_t>(size)) __builtin_trap();
    }
    InputIo io(*set);
    const quendra::Par2Verdict verdict = quendra::CheckPar2Files(*set, io);
    if (verdict.needed <= verdict.available) quendra::RebuildPar2Files(*set, verdict, io);
    return 0;
}
