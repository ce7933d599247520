// The restore file while it is written: a temporary file beside it (PartialRestorePath), put in
// place only when the join is whole, so that neither a failure nor a killed run leaves a partial file
// under the real name, and an old file under that name stays until it is replaced.
#pragma once

#include <string>

namespace quendra::restore {

// Removes what a killed run left behind. Quiet: a file another run still writes stays open and
// cannot be removed, and that run's own create then fails with its report.
void RemoveLeftoverPartial(const std::wstring& restorePath);

// Puts the temporary file in place, replacing an existing restore file (also a read-only one, which
// the user agreed to delete). A failure is reported with the error box and the file stays where it is.
bool PutPartialInPlace(const std::wstring& restorePath);

// Deletes the temporary file of a run that failed or was cancelled (report on).
void DiscardPartial(const std::wstring& restorePath);

}  // namespace quendra::restore
