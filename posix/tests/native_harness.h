// Native test helpers: temporary folders, files, child processes (quendra-restore natively, the
// real split runner under Wine through tools/run-windows).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quendra::posix::test {

// The locale that the started programs get (tools/setup-machine generates it).
inline constexpr const char* kJapaneseLocale = "ja_JP.UTF-8";

// A fresh folder under base (default: $TMPDIR or /tmp), removed with its content at the end.
class TempDir {
public:
    explicit TempDir(const std::string& hint = "テスト", const std::string& base = "");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed);
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
void WriteText(const std::string& path, const std::string& text);
std::vector<uint8_t> ReadFile(const std::string& path);
bool Exists(const std::string& path);
// The names in a folder, sorted.
std::vector<std::string> Listing(const std::string& folder);

struct Outcome {
    int exitCode = -1;  // 128 + signal when it was killed
    std::string out;
    std::string err;
};

// Runs a program in the Japanese locale without a controlling terminal, standard input empty unless
// given.
Outcome Run(const std::vector<std::string>& argv, const std::string& input = "");

// quendra-restore of this build.
Outcome Restore(const std::vector<std::string>& arguments, const std::string& input = "");

// Starts a program (no controlling terminal) that stops itself (SIGSTOP) and waits until it has;
// -1 (with a test failure) when it ended instead.
pid_t StartUntilStopped(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {});
// Lets a stopped program go on (after signal, when given) and returns its wait status.
int Resume(pid_t child, int signal = 0);

// quendra-split of this build.
Outcome Split(const std::vector<std::string>& arguments, const std::string& input = "");

// A Windows program of the build under Wine (tools/run-windows), with its full exit code.
Outcome RunWindows(const std::vector<std::string>& argv);

// The restore tool of the Windows build (QuendraJoint.exe).
std::string RestoreToolOfBuild();

// "Z:\tmp\..." for a path of this system.
std::string WindowsPath(const std::string& path);

// Splits source into outFolder with the real QuendraRun.exe (-s splitMB -k, and -w kind with the
// password when kind >= 0). True when the runner ended with 0.
bool SplitWithRunner(const std::string& source, const std::string& outFolder, int splitMB, int kind = -1,
                     const std::string& password = "", const std::string& extraOptions = "");

// Whether the Windows build and Wine are there (the Wine-run tests skip otherwise).
bool WineAvailable();

}  // namespace quendra::posix::test
