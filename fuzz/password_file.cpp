// The password file NAME.pwd: its lines, the facts the set rules take from it, and the check text
// decrypted with a password.
#include "fuzz/fuzz_input.h"
#include "shared/set_rules.h"
#include "shared/split_set.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes = quendra::fuzz::Bytes(data, size);
    const quendra::PasswordFileContent content = quendra::ParsePasswordFile(bytes);
    const quendra::PasswordFileFacts facts = quendra::ReadPasswordFileFacts(bytes);
    if (facts.Sound()) quendra::StoredBytesHoldSize(facts.totalSize.value() + 7, *facts.totalSize, *facts.kind);
    quendra::DecryptCheckText(content.checkText, "password");
    return 0;
}
