// The restore tool's command line; a -pf file reads from the rest of the input.
#include <string>

#include "fuzz/fuzz_input.h"
#include "restore/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quendra::restore;
    const auto cut = quendra::fuzz::CutAtMarker(data, size);
    const std::string_view line = cut.first;
    const std::string_view file = cut.second;
    RestoreJob job = JobForProgram(L"C:\\セット\\movie.avi.exe");
    job.setNameAnsi = "movie.avi";
    // Two bytes make one unit, so an odd last byte before the marker is dropped.
    const std::wstring commandLine =
        quendra::fuzz::WideUnits(reinterpret_cast<const uint8_t*>(line.data()), line.size());
    // The file name is ignored: whatever file the line names, its content is the bytes after the
    // marker, cut to maxBytes, and empty when there is no marker.
    ParseRestoreCommandLine(commandLine, job, [&file](const std::wstring&, size_t maxBytes) {
        return std::optional<std::string>(std::string(file.substr(0, maxBytes)));
    });
    BuildRestoreCommandLine(job);
    return 0;
}
