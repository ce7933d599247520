// The value texts of Quendra.ini that the main program reads: version, window position, list
// column widths and the stored password's form.
#include "fuzz/fuzz_input.h"
#include "main/settings/settings_values.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quendra::app;
    const std::wstring text = quendra::fuzz::WideUnits(data, size);
    NeedsSourceMigration(ParseVersionText(text));
    if (const auto position = ParsePositionText(text)) PositionText((*position)[0], (*position)[1]);
    if (const auto widths = ParseListColumnText(text)) ListColumnText(*widths);
    LooksProtected(text);
    return 0;
}
