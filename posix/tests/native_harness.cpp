/*
 * Gives the native tests their temporary folders, file helpers and ways to start programs, both
 * the native tools and the Windows ones under Wine. Run forks a program, feeds its input and
 * collects both outputs and the exit code; Restore, Split and RunWindows put a program in front of
 * the arguments and go through it. StartUntilStopped and Resume form a pair for a child that stops
 * itself midway. SplitWithRunner makes a set with the Windows runner while a window is kept open
 * for the whole test process.
 */
#include "posix/tests/native_harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>

namespace quendra::posix::test {

namespace {

// A variable set to an empty string counts as unset and gives the fallback.
std::string Env(const char* name, const std::string& fallback = "") {
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

void RemoveTree(const std::string& path) {
    struct stat status {};
    // lstat does not follow links, so a symbolic link is itself unlinked and the tree it points to
    // stays.
    if (lstat(path.c_str(), &status) != 0) return;
    if (S_ISDIR(status.st_mode)) {
        // Children go first, since rmdir removes only an empty folder.
        for (const std::string& name : Listing(path)) RemoveTree(path + "/" + name);
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

// The tools speak the user's language; the tests read their Japanese texts, so the programs they
// start run in the Japanese locale unless a test sets another (through env).
void UseJapaneseLocale() {
    setenv("LC_ALL", kJapaneseLocale, 1);
}

std::string BuildFolder() {
    return Env("QUENDRA_BUILD", std::string(QUENDRA_SOURCE_DIR) + "/build");
}

}  // namespace

TempDir::TempDir(const std::string& hint, const std::string& base) {
    // mkdtemp replaces the six X characters in place, so the string must be writable and holds the
    // real path afterwards.
    std::string pattern = (base.empty() ? Env("TMPDIR", "/tmp") : base) + "/qr-" + hint + "-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    RemoveTree(path_);
}

std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed) {
    // The standard fixes the output of mt19937, so a seed gives the same bytes on each run and
    // machine; the low 8 bits of each number are used.
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(size);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    // The stream is a temporary: it closes at the end of the statement, and the bytes are there
    // for a program started next. An existing file is replaced.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void WriteText(const std::string& path, const std::string& text) {
    WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// A file that cannot be opened reads as empty.
std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path) {
    struct stat status {};
    // A symbolic link counts as existing even when its target does not.
    return lstat(path.c_str(), &status) == 0;
}

// Sorted, because readdir promises no order and the tests compare whole lists. A missing folder
// gives an empty list.
std::vector<std::string> Listing(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Blocks until the program has closed both outputs and ended. A program that cannot be started
// shows up as exit code 127.
Outcome Run(const std::vector<std::string>& argv, const std::string& input) {
    int inPipe[2], outPipe[2], errPipe[2];
    if (pipe(inPipe) || pipe(outPipe) || pipe(errPipe)) throw std::runtime_error("pipe failed");
    const pid_t child = fork();
    if (child == 0) {
        setsid();  // no controlling terminal: no prompt can wait for a person
        UseJapaneseLocale();
        dup2(inPipe[0], 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        // The copies on 0, 1 and 2 remain. A leftover inPipe[1] in the child would keep its own
        // standard input from ever reaching the end.
        for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) close(fd);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    // The parent must drop the child's ends: while it held a write end, the output pipes would not
    // report their end and the loop below would not finish.
    close(inPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);
    (void)!write(inPipe[1], input.data(), input.size());
    // Closing marks the end of input; with an empty input the child reads end of file at once.
    close(inPipe[1]);
    Outcome outcome;
    // Both outputs are watched together, so the child cannot block on one full pipe while the
    // parent waits on the other.
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&outcome.out, &outcome.err};
    int open = 2;
    while (open > 0) {
        if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
        for (int k = 0; k < 2; ++k) {
            // A hang-up counts as readable too: the read then returns the remaining bytes or 0,
            // and 0 closes that side.
            if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char chunk[4096];
            const ssize_t n = read(fds[k].fd, chunk, sizeof chunk);
            if (n <= 0) {
                close(fds[k].fd);
                // poll skips negative descriptors, so a finished pipe does not wake it again.
                fds[k].fd = -1;
                --open;
            } else {
                sinks[k]->append(chunk, static_cast<size_t>(n));
            }
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    // Death by a signal is reported as a shell does: signal 9 gives 137.
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return outcome;
}

Outcome Restore(const std::vector<std::string>& arguments, const std::string& input) {
    std::vector<std::string> argv{QUENDRA_RESTORE_PROGRAM};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return Run(argv, input);
}

// Returns the child's id while the child is stopped, to be passed to Resume, which also reaps it.
// If the child ends instead of stopping, the test fails and the result is -1. Its output is not
// captured.
pid_t StartUntilStopped(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
    const pid_t child = fork();
    if (child == 0) {
        setsid();
        UseJapaneseLocale();
        // putenv keeps the pointer rather than a copy; the strings live in the child until execv
        // replaces it.
        for (const std::string& assignment : environment) putenv(const_cast<char*>(assignment.c_str()));
        std::vector<char*> args;
        for (const std::string& argument : argv) args.push_back(const_cast<char*>(argument.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    // WUNTRACED makes waitpid return for a stop as well as for an end.
    if (waitpid(child, &status, WUNTRACED) != child || !WIFSTOPPED(status)) {
        ADD_FAILURE() << argv[0] << " did not stop: " << status;
        return -1;
    }
    return child;
}

int Resume(pid_t child, int signal) {
    // Sent while the child is stopped, a catchable signal stays pending and is delivered once
    // SIGCONT wakes it. 0 just lets the child go on. The result is the raw wait status, not an
    // exit code.
    if (signal != 0) kill(child, signal);
    kill(child, SIGCONT);
    int status = 0;
    return waitpid(child, &status, 0) == child ? status : -1;
}

Outcome Split(const std::vector<std::string>& arguments, const std::string& input) {
    std::vector<std::string> argv{QUENDRA_SPLIT_PROGRAM};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return Run(argv, input);
}

Outcome RunWindows(const std::vector<std::string>& argv) {
    std::vector<std::string> all{std::string(QUENDRA_SOURCE_DIR) + "/tools/run-windows"};
    all.insert(all.end(), argv.begin(), argv.end());
    return Run(all);
}

std::string RestoreToolOfBuild() {
    return BuildFolder() + "/bin/QuendraJoint.exe";
}

// Wine maps drive Z: to the root folder, so "/tmp/a" becomes "Z:\tmp\a". The path must be
// absolute.
std::string WindowsPath(const std::string& path) {
    std::string windows = "Z:" + path;
    std::replace(windows.begin(), windows.end(), '/', '\\');
    return windows;
}

bool WineAvailable() {
    return Exists(BuildFolder() + "/bin/QuendraRun.exe") && Exists(BuildFolder() + "/tests/hand_over_writer.exe");
}

namespace {

// A window kept open under Wine while the tests run: without one, each runner started its desktop
// process and the next one could start while that desktop was closing.
class DesktopKeeper {
public:
    DesktopKeeper() {
        process_ = fork();
        if (process_ == 0) {
            // The child becomes leader of a process group with its own id, which lets the
            // destructor end it together with the processes it started.
            setsid();
            const int null = open("/dev/null", O_RDWR);
            // Detached from the tests' streams, so the window neither writes into their output nor
            // keeps it open.
            for (int fd : {0, 1, 2}) dup2(null, fd);
            const std::string runWindows = std::string(QUENDRA_SOURCE_DIR) + "/tools/run-windows";
            execl(runWindows.c_str(), runWindows.c_str(), "notepad.exe", static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~DesktopKeeper() {
        if (process_ <= 0) return;
        // The negative id addresses the whole group, not just the script.
        kill(-process_, SIGKILL);
        waitpid(process_, nullptr, 0);
    }
    DesktopKeeper(const DesktopKeeper&) = delete;
    DesktopKeeper& operator=(const DesktopKeeper&) = delete;

private:
    pid_t process_ = -1;
};

bool SplitOnce(const std::string& source, const std::string& outFolder, int splitMB, int kind,
               const std::string& password, const std::string& extraOptions) {
    // The runner reads the hand-over file beside itself: each run gets its own copy of it.
    TempDir runner("ランナー");
    const std::string bin = BuildFolder() + "/bin/";
    for (const char* name : {"QuendraRun.exe", "QuendraJoint.exe"}) WriteFile(runner / name, ReadFile(bin + name));
    const std::string runWindows = std::string(QUENDRA_SOURCE_DIR) + "/tools/run-windows";
    // A negative kind means no password: no hand-over file is written and no -w option is passed.
    if (kind >= 0) {
        const Outcome handOver =
            Run({runWindows, BuildFolder() + "/tests/hand_over_writer.exe", WindowsPath(runner.Path()), password});
        if (handOver.exitCode != 0) {
            std::fprintf(stderr, "hand-over writer ended with %d: %s\n", handOver.exitCode, handOver.err.c_str());
            return false;
        }
    }
    // With 1 MB, kind 1 and "-x 2" this becomes "-s 1 -k -x 2 -w 1".
    std::string options = "-s " + std::to_string(splitMB) + " -k " + extraOptions;
    if (kind >= 0) options += " -w " + std::to_string(kind);
    std::vector<std::string> argv{runWindows, runner / "QuendraRun.exe"};
    size_t start = 0;
    while (start < options.size()) {
        // With no further space find returns npos, and the minimum turns that into the end of the
        // text, which yields the last word.
        const size_t end = std::min(options.find(' ', start), options.size());
        // Empty extra options leave two spaces in a row; the empty word between them is skipped.
        if (end > start) argv.push_back(options.substr(start, end - start));
        start = end + 1;
    }
    argv.push_back(WindowsPath(outFolder) + "\\");
    argv.push_back(WindowsPath(source));
    const Outcome split = Run(argv);
    if (split.exitCode == 0) return true;
    // The runner is a window program: its exit code and what it left are all there is to tell.
    std::string left;
    for (const std::string& name : Listing(outFolder)) left += " " + name;
    std::fprintf(stderr, "QuendraRun.exe %s ended with %d, leaving:%s\n%s", options.c_str(), split.exitCode,
                 left.c_str(), split.err.c_str());
    return false;
}

}  // namespace

bool SplitWithRunner(const std::string& source, const std::string& outFolder, int splitMB, int kind,
                     const std::string& password, const std::string& extraOptions) {
    // Started at the first split and kept until the test process exits, so a run that makes no
    // sets opens no window.
    static DesktopKeeper keeper;
    return SplitOnce(source, outFolder, splitMB, kind, password, extraOptions);
}

}  // namespace quendra::posix::test
