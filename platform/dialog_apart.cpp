// dialog_apart.cpp: see dialog_apart.h.
#include "platform/dialog_apart.h"

#include "platform/files.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kChildFailedStatus = 1;

[[noreturn]] void runChild(int fd, pid_t parent, const std::function<std::string()>& work)
{
    // Ends with the program: a program ended by a signal in the dialog leaves
    // no dialog behind.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        ::_exit(kChildFailedStatus);
    // A termination signal to both (Ctrl-C reaches the whole process group)
    // is the program's to say and act on, once.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::signal(signal, SIG_DFL);
    bool written = false;
    try {
        const std::string answer = work();
        written = writeAll(fd, answer.data(), answer.size());
    } catch (...) {
        // Out of memory in the dialog: the program sees no answer.
    }
    ::close(fd);
    std::fflush(nullptr);
    // Without the exit handlers: they belong to the program (SDL, the
    // engine), which goes on.
    ::_exit(written ? 0 : kChildFailedStatus);
}

} // namespace

ApartOutcome runApart(const std::function<std::string()>& work, std::string& answer, int& status)
{
    answer.clear();
    status = 0;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return ApartOutcome::NotStarted;
    // What is buffered now would otherwise be written twice, once by each.
    std::fflush(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return ApartOutcome::NotStarted;
    }
    if (pid == 0) {
        ::close(fds[0]);
        runChild(fds[1], parent, work);
    }
    ::close(fds[1]);
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int waitStatus = 0;
    pid_t got = 0;
    do {
        got = ::waitpid(pid, &waitStatus, 0);
    } while (got < 0 && errno == EINTR);
    if (got != pid) {
        status = kChildFailedStatus;
        return ApartOutcome::Ended;
    }
    if (WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == 0 && !answer.empty())
        return ApartOutcome::Answered;
    status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
    if (status == 0)
        status = kChildFailedStatus;
    return ApartOutcome::Ended;
}

} // namespace platform
