// What a run of a native tool tells its user. Messages name the file they are about.
#pragma once

#include <cstdint>
#include <string>

namespace quendra::posix {

class RunReport {
public:
    virtual ~RunReport() = default;
    virtual void Error(const std::string& file, const std::string& text) = 0;
    virtual void Note(const std::string& text) = 0;
    // A pass over totalBytes starts (restoring, splitting, verifying, checking: a label in the user's
    // language); Advance reports bytes done.
    virtual void StartPass(const std::string& label, int64_t totalBytes) = 0;
    virtual void Advance(int64_t doneBytes) = 0;
    virtual void EndPass() = 0;
};

}  // namespace quendra::posix
