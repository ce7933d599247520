/*
 * Opens the set's files and two output files, then lets CreatePar2 do the calculation through
 * SetFilesIo, which reads and writes at given offsets. Because pread and pwrite leave the file
 * positions alone, several threads can share the descriptors. The outcome counts as made only
 * after both outputs have been closed without an error.
 */
#include "posix/split_recovery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "posix/file_descriptor.h"
#include "shared/par2_create.h"

namespace quendra::posix {

namespace {

// The set's files read at offsets on several threads at once, the two recovery files written at
// offsets; the first failure's errno is kept.
class SetFilesIo final : public Par2Io {
public:
    std::vector<FileDescriptor> inputs;
    FileDescriptor outputs[2];
    std::atomic<int> failure{0};

    // Gives fewer bytes than asked for only at the end of the file, and -1 on an error; partial
    // reads are continued and a call broken off by a signal is repeated.
    int64_t ReadAt(size_t index, int64_t offset, uint8_t* buffer, size_t length) override {
        size_t done = 0;
        while (done < length) {
            const ssize_t n = pread(inputs[index].Get(), buffer + done, length - done, offset + static_cast<off_t>(done));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return Fail();
            if (n == 0) break;
            done += static_cast<size_t>(n);
        }
        return static_cast<int64_t>(done);
    }
    bool WriteAt(int output, int64_t offset, const uint8_t* bytes, size_t length) override {
        size_t done = 0;
        while (done < length) {
            const ssize_t n = pwrite(outputs[output].Get(), bytes + done, length - done, offset + static_cast<off_t>(done));
            if (n < 0 && errno == EINTR) continue;
            // A write of zero bytes counts as a failure too, or the loop might not end.
            if (n <= 0) {
                Fail();
                return false;
            }
            done += static_cast<size_t>(n);
        }
        return true;
    }

private:
    int64_t Fail() {
        int none = 0;
        // The exchange succeeds only while failure is still 0, so later errors from other threads
        // do not replace the first. EIO stands in when errno is 0, because 0 would read as no
        // failure.
        failure.compare_exchange_strong(none, errno != 0 ? errno : EIO);
        return -1;
    }
};

}  // namespace

RecoveryOutcome WriteRecoveryFiles(const std::vector<RecoveryInput>& files, const std::string& base,
                                   const std::string& setName, uint32_t pieces) {
    RecoveryOutcome outcome;
    SetFilesIo io;
    std::vector<Par2InputFile> inputs;
    for (const RecoveryInput& input : files) {
        FileDescriptor file(open(input.path.c_str(), O_RDONLY | O_CLOEXEC));
        struct stat status {};
        if (!file || fstat(file.Get(), &status) != 0) {
            outcome.error = errno;
            return outcome;
        }
        // Skipped for both lists together: ReadAt's index must mean the same file in inputs and
        // io.inputs.
        if (status.st_size == 0) continue;  // nothing to rebuild
        inputs.push_back({input.name, static_cast<int64_t>(status.st_size)});
        io.inputs.push_back(std::move(file));
    }
    // The set's name is cut from the PAR2 name and the rest is added to base: with base
    // "/out/NAME" and setName "NAME", "NAME.x" becomes "/out/NAME.x".
    for (int i = 0; i < 2; ++i) {
        // The names differ from NAME only in what follows it.
        const std::string path = base + Par2FileNames(setName, pieces)[static_cast<size_t>(i)].substr(setName.size());
        io.outputs[i].Reset(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
        if (!io.outputs[i]) {
            outcome.error = errno;
            return outcome;
        }
        // Noted as soon as the file is open, so that after a later failure the outcome still names
        // the files that were created.
        outcome.paths.push_back(path);
    }
    if (!CreatePar2(inputs, Par2SliceSizeFor(inputs), pieces, io)) {
        outcome.error = io.failure.load();
        return outcome;
    }
    // Closed here rather than by the destructor, because a delayed write error may show only on
    // closing.
    for (FileDescriptor& output : io.outputs) {
        if (output.Close() != 0) {
            outcome.error = errno;
            return outcome;
        }
    }
    outcome.made = true;
    return outcome;
}

}  // namespace quendra::posix
