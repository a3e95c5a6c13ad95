// Helper processes: see worker_process.h.
#include "platform/worker_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// Read only by mergedEnvironment, in the parent before the fork; the worker gets the merged copy
// through execve.
extern char** environ;

namespace platform {

namespace {

// An exit code is passed on as it is, and a death by signal becomes 128 plus its number, as in a
// shell: SIGKILL (9) gives 137. A worker that itself exits with 137 looks the same.
int statusOf(int raw)
{
    if (WIFEXITED(raw))
        return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw))
        return 128 + WTERMSIG(raw);
    return -1;
}

// This process's environment with `overrides` put in (same name: replaced).
std::vector<std::string> mergedEnvironment(const std::vector<std::string>& overrides)
{
    std::vector<std::string> out;
    // An entry without '=' counts as all name, since find then gives npos and substr takes the
    // whole string.
    auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const std::string& o : overrides)
            replaced = replaced || nameOf(o) == nameOf(entry);
        if (!replaced)
            out.push_back(entry);
    }
    out.insert(out.end(), overrides.begin(), overrides.end());
    return out;
}

} // namespace

pid_t startWorker(const WorkerCommand& command, std::string& error)
{
    if (command.argv.empty()) {
        error = "no program to start";
        return -1;
    }
    // O_TRUNC drops an earlier log at this path. O_CLOEXEC closes this descriptor at exec, while
    // the copies dup2 makes as 1 and 2 stay open.
    const int logFd = ::open(command.logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (logFd < 0) {
        error = "cannot write " + command.logPath + ": " + std::strerror(errno);
        return -1;
    }
    const int nullFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const std::vector<std::string> env = mergedEnvironment(command.environment);
    std::vector<char*> argv;
    // These pointers borrow from command.argv and, below, from env, so neither may change before
    // the exec. execve searches no PATH: argv[0] must be a path to the program.
    for (const std::string& a : command.argv)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    // Tells a failed exec from a good one. A successful exec closes the write end and the parent
    // reads end of file; a failed one sends its errno through.
    int execError[2];
    if (nullFd < 0 || ::pipe2(execError, O_CLOEXEC) != 0) {
        error = std::string("cannot start a worker: ") + std::strerror(errno);
        ::close(logFd);
        if (nullFd >= 0)
            ::close(nullFd);
        return -1;
    }
    // fork and exec rather than posix_spawn, so that the worker dies with
    // us: one left drawing after the capture was killed would fill a
    // directory nobody removes. Only async-signal-safe calls until exec.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, no death signal would come, so the changed
        // parent id is checked as well.
        if (::getppid() != parent)
            ::_exit(127);
        // Ignored signals stay ignored across exec, so SIGPIPE has to be put back here.
        for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE})
            std::signal(signal, SIG_DFL);
        ::dup2(nullFd, 0);
        ::dup2(command.outputFd >= 0 ? command.outputFd : logFd, 1);
        ::dup2(logFd, 2);
        ::execve(argv[0], argv.data(), envp.data());
        const int why = errno;
        if (::write(execError[1], &why, sizeof why) < 0)
            ::_exit(127);
        ::_exit(127);
    }
    // Saved before the closes can overwrite it. The parent's write end must be closed before the
    // read below, or end of file would never come.
    const int forkErrno = errno;
    ::close(execError[1]);
    ::close(logFd);
    ::close(nullFd);
    int rc = pid < 0 ? forkErrno : 0;
    if (pid > 0) {
        int why = 0;
        ssize_t got = 0;
        while ((got = ::read(execError[0], &why, sizeof why)) < 0 && errno == EINTR) {}
        // An errno arrived, so the child is exiting; it is waited for here because the caller gets
        // no pid to do it with.
        if (got == sizeof why) {
            rc = why;
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
        }
    }
    ::close(execError[0]);
    if (rc != 0) {
        error = "cannot start " + command.argv[0] + ": " + std::strerror(rc);
        return -1;
    }
    return pid;
}

bool workerEnded(pid_t pid, int& status)
{
    // While the worker runs, waitpid gives 0 and `status` is left alone. Once this returns true
    // the pid is used up and must not be signalled.
    int raw = 0;
    pid_t got = 0;
    while ((got = ::waitpid(pid, &raw, WNOHANG)) < 0 && errno == EINTR) {}
    if (got == 0)
        return false;
    if (got < 0) {
        status = -1; // not ours, or already waited for
        return true;
    }
    status = statusOf(raw);
    return true;
}

void stopWorker(pid_t pid)
{
    // kill takes 0 as the whole process group and -1 as every process it may signal, so
    // startWorker's -1 must not get through. The worker still has to be waited for afterwards.
    if (pid > 0)
        ::kill(pid, SIGTERM);
}

int waitForWorker(pid_t pid)
{
    int raw = 0;
    while (::waitpid(pid, &raw, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return statusOf(raw);
}

} // namespace platform
