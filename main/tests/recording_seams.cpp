// Stands in for system_seams.cpp in test programs: nothing is stopped or opened, only recorded.
#include "main/tests/recording_seams.h"

#include "main/frame/system_seams.h"
#include "main/watch/watch_journal.h"

namespace quendra::app {

namespace test {
SeamRecord& Seams() {
    static SeamRecord record;
    return record;
}
}  // namespace test

namespace {

class RecordingStopper : public ComputerStopper {
public:
    bool StopComputer(StopAction action) override {
        // Recorded before the answer is read, so a refused stop (stopAccepted false) is still
        // listed.
        test::Seams().stops.push_back(action);
        return test::Seams().stopAccepted;
    }
};

class RecordingOpener : public DocumentOpener {
public:
    bool Open(const std::wstring& path) override {
        test::Seams().openedDocuments.push_back(path);
        return test::Seams().documentOpens;
    }
};

}  // namespace

ComputerStopper& TheComputerStopper() {
    static RecordingStopper stopper;
    return stopper;
}

DocumentOpener& TheDocumentOpener() {
    static RecordingOpener opener;
    return opener;
}

}  // namespace quendra::app

namespace quendra::watch {

WatchJournal& TheWatchJournal() {
    class Journal : public WatchJournal {
    public:
        void Note(const std::wstring&) override {}
    };
    static Journal journal;
    return journal;
}

}  // namespace quendra::watch
