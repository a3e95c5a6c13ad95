// termination.cpp: see termination.h.
#include "platform/termination.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

volatile std::sig_atomic_t g_deferred = 0;
volatile std::sig_atomic_t g_signal = 0;
volatile std::sig_atomic_t g_pending = 0;
std::atomic<pid_t> g_child{-1};

void say(const char* text)
{
    std::size_t length = 0;
    while (text[length] != '\0')
        ++length;
    // Nothing to do if standard error is gone: the status tells.
    if (::write(STDERR_FILENO, text, length) < 0)
        return;
}

void onTermination(int signal)
{
    const int savedErrno = errno;
    const pid_t child = g_child.load();
    if (child > 0)
        ::kill(child, SIGKILL);
    if (g_deferred == 0 || g_pending != 0) {
        say(program_invocation_short_name);
        say(g_deferred == 0 ? ": ended by a signal during start-up\n" : ": ended by a second signal\n");
        ::_exit(128 + signal);
    }
    g_signal = signal;
    g_pending = 1;
    errno = savedErrno;
}

void reopenOnDevNull(int fd)
{
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
        return;
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
        ::dup2(opened, fd);
        ::close(opened);
    }
}

} // namespace

void prepareProcess()
{
    // In order: with 0 open, the lowest free descriptor /dev/null gets is 1.
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        reopenOnDevNull(fd);

    struct sigaction action {};
    action.sa_handler = onTermination;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&action.sa_mask, signal);
    // SA_RESTART: a write under way when the request comes (the log, a PNG)
    // goes on instead of failing with EINTR. Nothing needs waking: during
    // start-up the handler ends the process itself, and a capture waiting on
    // its stuck encoder is woken by the encoder's death.
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);

    // A reader of standard error or output that goes away (`| head`) must not
    // end a show or a capture: the write fails with EPIPE and is dropped.
    // Children put SIGPIPE back to its default before they exec.
    std::signal(SIGPIPE, SIG_IGN);
}

void deferTermination()
{
    g_deferred = 1;
}

int terminationSignal()
{
    return g_signal;
}

bool takeTerminationRequest()
{
    if (g_pending == 0 || g_signal == 0)
        return false;
    // Taken once; g_pending stays set so a second signal ends at once.
    static volatile std::sig_atomic_t taken = 0;
    if (taken != 0)
        return false;
    taken = 1;
    return true;
}

void setChildToKill(pid_t child)
{
    g_child.store(child);
}

} // namespace platform
