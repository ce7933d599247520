// PAR2 recovery files as a repair reads them: the packets found in damaged bytes.
#include "fuzz/fuzz_input.h"
#include "shared/par2_packets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto packets = quendra::ReadPar2Packets(quendra::fuzz::Bytes(data, size));
    for (const quendra::Par2PacketView& packet : packets) {
        // Each packet lies inside the input and carries its body whole.
        if (packet.body.data() < reinterpret_cast<const char*>(data) ||
            packet.body.data() + packet.body.size() > reinterpret_cast<const char*>(data) + size || packet.type.size() != 16) {
            __builtin_trap();
        }
    }
    return 0;
}
