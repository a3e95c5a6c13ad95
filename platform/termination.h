// termination.h: how the process starts safely and ends on request.
//
// prepareProcess is the first call of every program's main (the live show,
// m3917-capture), before anything opens a file or a connection:
//  - standard input, output and error that were closed when the program was
//    started are opened again on /dev/null, so the next file or the X
//    connection cannot become descriptor 2 and take the log's text;
//  - SIGPIPE is ignored: a write to a pipe whose reader has gone (standard
//    error into `| head`) fails with EPIPE, is dropped, and the work goes on;
//  - under an address-space limit (ulimit -v), a SIGSEGV, SIGBUS or SIGABRT
//    (what a library that does not check its allocations, or gives up on
//    them, does when memory runs out) is said as the memory running out,
//    naming the limit, and ends the process with status 1;
//  - SIGTERM, SIGINT and SIGHUP get a handler. Until deferTermination is
//    called (during start-up, when nothing is worth saving yet) the handler
//    ends the process at once with status 128 + the signal. Afterwards it
//    only records the request: the live show takes it as a quit message and
//    fades out as on Esc, the capture tool stops and cleans up. A child named
//    by setChildToKill (the video encoder) is killed at once, so that one
//    that has stopped reading cannot hold the program up. A second signal
//    while the first is still being acted on ends the process at once;
//  - a lost X server connection is said on standard error and ends the
//    process with status 1 (display_connection.h).
//
// Async-signal-safe inside; the calls here are made from the main thread.
#pragma once

#include <exception>
#include <string>
#include <sys/types.h>

namespace platform {

void prepareProcess();

// As prepareProcess for a helper the program starts: the same descriptors,
// SIGPIPE, crash under an address-space limit and lost display, but the
// termination signals keep their default action (the helper has nothing to
// put back, and its parent ends it with them).
void prepareHelperProcess();

// For the last catch of main: the one line that says what ran out (memory,
// threads) or what else was thrown, with the address-space limit when one is
// set. Without the program's name.
std::string uncaughtFailureText(std::exception_ptr failure);

// " with the address space limited to N MB (ulimit -v)" when the process
// runs under such a limit (read by prepareProcess), else "". For messages
// about a failure that the limit may well be the cause of.
const char* addressSpaceLimitNote();

// From now on a termination signal is recorded instead of ending the process.
void deferTermination();

// The signal that asked the process to end (SIGTERM, SIGINT, SIGHUP), or 0.
int terminationSignal();

// Whether a recorded request has not been taken yet; takes it. The message
// queue turns it into one quit message.
bool takeTerminationRequest();

// A child process killed (SIGKILL) when a termination signal arrives; -1 for
// none.
void setChildToKill(pid_t child);

// Ends the process at once with `status`: the child above killed and waited
// for, the temporary files still held removed (held_temporaries.h), no
// destructors run. Async-signal-safe; for the ends that cannot go back to
// the main loop (a lost X server).
[[noreturn]] void endAbruptly(int status);

} // namespace platform
