// worker_process.h: helper processes that a program starts and waits for,
// each with its own environment additions and its output in a log file, and
// each dying with the program that started it.
//
// Used by m3917-capture's --jobs (tools/capture_jobs.cpp) to draw parts of a
// range side by side, from the main thread.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace platform {

struct WorkerCommand {
    std::vector<std::string> argv;        // program path first; no shell
    std::vector<std::string> environment; // "NAME=value", added to or replacing this process's own
    std::string logPath;                  // standard output and error go here (created or truncated)
    int outputFd = -1;                    // when set, standard output goes here instead (a pipe's end)
};

// Starts `command` with standard input on /dev/null; -1 with `error` set when
// it could not be started (the program missing included).
pid_t startWorker(const WorkerCommand& command, std::string& error);

// Whether `pid` has ended, without waiting; its exit status (128 + the
// signal that ended it) in `status` once it has.
bool workerEnded(pid_t pid, int& status);

// Asks `pid` to stop (SIGTERM); it cleans up as on Ctrl-C.
void stopWorker(pid_t pid);

// Waits for `pid`; its exit status as above.
int waitForWorker(pid_t pid);

} // namespace platform
