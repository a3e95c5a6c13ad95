// child_process.h: a program run as a child process with an argument vector
// (never a shell), a time limit, and its standard output and error collected,
// for the reliability tests. A case that crashes or hangs ends that case only.
//
// Child is the running form (start, poll, wait, stop) for tests that act on a
// program while it runs; runChild is the start-and-wait form. The child's own
// process group is killed on a time-out, so its helpers go with it, and a
// child is killed when the test process itself dies.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

struct ChildResult {
    bool started = false;
    bool timedOut = false; // killed after the time limit
    int exitCode = -1;     // when it exited
    int signal = 0;        // when a signal ended it
    std::string output;    // standard output
    std::string errors;    // standard error
    double seconds = 0.0;  // wall time from start to end

    bool exitedWith(int code) const { return started && !timedOut && signal == 0 && exitCode == code; }
    // A plain one-line account for assertion messages.
    std::string describe() const;
};

class Child {
public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child(); // kills a child still running

    // `environment` entries ("NAME=value") replace or add to the test's own.
    // `workingDirectory` empty keeps the test's.
    bool start(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {},
               const std::string& workingDirectory = {});
    pid_t pid() const { return pid_; }
    // True while it has not ended (reaps it when it has).
    bool running();
    // Waits up to `seconds`; kills it (SIGKILL to its group) when it is still
    // running then. Collects what it wrote.
    ChildResult wait(double seconds);
    // What it wrote so far.
    std::string outputSoFar() const;
    std::string errorsSoFar() const;
    // Asks it to end (SIGTERM to its group), then kills it after `graceSeconds`.
    void stop(double graceSeconds = 2.0);

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int rawStatus_ = 0;
    double startedAt_ = 0.0;
    double endedAt_ = 0.0;
    std::string dir_;
    std::string outPath_;
    std::string errPath_;
};

ChildResult runChild(const std::vector<std::string>& argv, double timeoutSeconds,
                     const std::vector<std::string>& environment = {}, const std::string& workingDirectory = {});

// A fresh empty directory for one test (under $M3917_TEST_TMP or /tmp).
std::string makeScratchDir(const std::string& label);
std::string readWholeFile(const std::string& path);
bool writeWholeFile(const std::string& path, const std::string& bytes);
bool pathExists(const std::string& path);
// The full path of a program found on $PATH, or "".
std::string findInPath(const std::string& name);
double monotonicSeconds();
// The test's own environment, with `overrides` ("NAME=value") replacing the
// entries of the same names: what a child is started with.
std::vector<std::string> environmentWith(const std::vector<std::string>& overrides);
