// child_process.cpp: see child_process.h.
#include "child_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Runs a program as a forked child whose standard output and error go to files in a scratch
// directory, and turns the way it ended into a ChildResult. Child::start() makes the files and
// forks; running() polls and reaps, and wait() and stop() are built on it. They share the pid, the
// raw status and the reaped flag, which keeps waitpid from being called again once the child is
// collected. The destructor deletes the files, so output has to be read while the Child exists.
// The free functions are the file, path, clock and environment helpers.
extern char** environ;

std::vector<std::string> environmentWith(const std::vector<std::string>& overrides)
{
    // Keyed by name, so a later entry replaces an earlier one: "DISPLAY=" leaves the variable set
    // but empty, it does not remove it.
    std::map<std::string, std::string> byName;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        byName[entry.substr(0, entry.find('='))] = entry;
    }
    for (const std::string& entry : overrides)
        byName[entry.substr(0, entry.find('='))] = entry;
    std::vector<std::string> env;
    for (const auto& [name, entry] : byName)
        env.push_back(entry);
    return env;
}

double monotonicSeconds()
{
    // The steady clock ignores changes of the system time; its start is arbitrary, so only
    // differences between two readings mean anything.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string readWholeFile(const std::string& path)
{
    // A file that cannot be opened reads as "". Reading to the end, not by size, also suits /proc
    // files, which report size 0.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool writeWholeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool pathExists(const std::string& path)
{
    struct stat st {};
    // lstat does not follow links, so a dangling symbolic link counts as existing.
    return ::lstat(path.c_str(), &st) == 0;
}

std::string findInPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        // An empty PATH entry stands for the current directory.
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

std::string makeScratchDir(const std::string& label)
{
    const char* root = std::getenv("M3917_TEST_TMP");
    std::string base = root != nullptr && root[0] != '\0' ? root : "/tmp";
    ::mkdir(base.c_str(), 0777);
    std::string pattern = base + "/" + label + "-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable, NUL-terminated buffer.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr)
        return {};
    return buf.data();
}

std::string ChildResult::describe() const
{
    std::ostringstream s;
    // The time-out is tested before the signal because wait() leaves signal at 0 and exitCode at
    // -1 for a child it killed.
    if (!started)
        s << "did not start";
    else if (timedOut)
        s << "timed out after " << seconds << " s";
    else if (signal != 0)
        s << "killed by signal " << signal << " (" << strsignal(signal) << ")";
    else
        s << "exit status " << exitCode;
    s << "\n--- stderr ---\n" << errors << "\n--- stdout ---\n" << output;
    return s.str();
}

Child::~Child()
{
    if (pid_ > 0 && !reaped_) {
        ::kill(-pid_, SIGKILL);
        ::waitpid(pid_, &rawStatus_, 0);
    }
    if (!outPath_.empty())
        ::unlink(outPath_.c_str());
    if (!errPath_.empty())
        ::unlink(errPath_.c_str());
    if (!dir_.empty())
        ::rmdir(dir_.c_str());
}

bool Child::start(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                  const std::string& workingDirectory)
{
    if (argv.empty())
        return false;
    dir_ = makeScratchDir("child-io");
    if (dir_.empty())
        return false;
    outPath_ = dir_ + "/stdout";
    errPath_ = dir_ + "/stderr";

    // These strings own the bytes envp points to, and must live until execve.
    std::vector<std::string> envStrings = environmentWith(environment);
    std::vector<char*> envp;
    for (std::string& e : envStrings)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (std::string& a : args)
        argp.push_back(a.data());
    argp.push_back(nullptr);

    startedAt_ = monotonicSeconds();
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ < 0)
        return false;
    // Both sides call setpgid, so the group exists whichever runs first and kill(-pid_) can reach
    // it.
    if (pid_ == 0) {
        ::setpgid(0, 0);
        // A test killed from outside (a time-out of the test run) must not
        // leave its X server or program behind.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // A parent that died before prctl took effect would send no death signal; a changed parent
        // pid reveals that.
        if (::getppid() != parent)
            ::_exit(126);
        const int devnull = ::open("/dev/null", O_RDONLY);
        const int out = ::open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (devnull < 0 || out < 0 || err < 0)
            ::_exit(126);
        ::dup2(devnull, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        // Done after the output files are opened, since their paths may be relative to the old
        // directory.
        if (!workingDirectory.empty() && ::chdir(workingDirectory.c_str()) != 0)
            ::_exit(126);
        ::execve(argp[0], argp.data(), envp.data());
        ::_exit(127);
    }
    ::setpgid(pid_, pid_);
    // True means only that the fork worked: a failed set-up shows later as exit status 126, a
    // failed execve as 127.
    return true;
}

bool Child::running()
{
    if (pid_ <= 0 || reaped_)
        return false;
    const pid_t r = ::waitpid(pid_, &rawStatus_, WNOHANG);
    if (r == pid_) {
        reaped_ = true;
        endedAt_ = monotonicSeconds();
        return false;
    }
    return true;
}

std::string Child::outputSoFar() const
{
    return outPath_.empty() ? std::string() : readWholeFile(outPath_);
}

void Child::stop(double graceSeconds)
{
    if (!running())
        return;
    ::kill(-pid_, SIGTERM);
    wait(graceSeconds);
}

std::string Child::errorsSoFar() const
{
    return errPath_.empty() ? std::string() : readWholeFile(errPath_);
}

ChildResult Child::wait(double seconds)
{
    ChildResult result;
    if (pid_ <= 0)
        return result;
    result.started = true;
    const double deadline = monotonicSeconds() + seconds;
    // running() is asked first, so a child that has already ended is not timed out even with a
    // limit of 0.
    while (running() && monotonicSeconds() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!reaped_) {
        result.timedOut = true;
        ::kill(-pid_, SIGKILL);
        ::waitpid(pid_, &rawStatus_, 0);
        reaped_ = true;
        endedAt_ = monotonicSeconds();
    } else if (WIFEXITED(rawStatus_)) {
        // A program that catches SIGTERM and exits with 143 lands here; one killed by it gets
        // signal 15 below, and exitedWith(143) is false.
        result.exitCode = WEXITSTATUS(rawStatus_);
    } else if (WIFSIGNALED(rawStatus_)) {
        result.signal = WTERMSIG(rawStatus_);
    }
    // Helpers the child left in its group (none is expected) go too.
    ::kill(-pid_, SIGKILL);
    result.seconds = endedAt_ - startedAt_;
    result.output = readWholeFile(outPath_);
    result.errors = readWholeFile(errPath_);
    return result;
}

ChildResult runChild(const std::vector<std::string>& argv, double timeoutSeconds,
                     const std::vector<std::string>& environment, const std::string& workingDirectory)
{
    Child child;
    if (!child.start(argv, environment, workingDirectory))
        return {};
    return child.wait(timeoutSeconds);
}
