// The test build's computer stop and document opening: they record what the program asked for.
#pragma once

#include <string>
#include <vector>

#include "main/frame/computer_stop.h"

namespace quendra::app::test {

struct SeamRecord {
    std::vector<StopAction> stops;
    std::vector<std::wstring> openedDocuments;
    bool stopAccepted = true;
    bool documentOpens = true;
};

// The one record of this process (reset by the tests that look at it).
SeamRecord& Seams();

}  // namespace quendra::app::test
