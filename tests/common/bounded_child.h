// bounded_child.h: runs a piece of a test in a forked child with a time
// limit, for calls that on faulty code would block for ever (opening a FIFO)
// or take the machine's memory: the child is ended by SIGALRM and the test
// fails on that one check instead of hanging the suite. The child answers
// with a string (what it saw: a problem, the log lines); its standard error
// can be collected with it.
//
// Header-only; used by the tests of the files the programs keep (settings,
// log, shader cache stamp).
#pragma once

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace boundedchild {

struct Result {
    bool finished = false; // the body returned within the time limit
    std::string answer;    // what the body returned
    std::string errors;    // its standard error, when asked for
};

// Runs `body` in a child process for at most `seconds`.
inline Result run(const std::function<std::string()>& body, unsigned seconds, bool collectErrors = false)
{
    Result result;
    int answer[2];
    int errors[2];
    if (::pipe(answer) != 0 || ::pipe(errors) != 0)
        return result;
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0)
        return result;
    if (pid == 0) {
        ::close(answer[0]);
        ::close(errors[0]);
        std::signal(SIGPIPE, SIG_IGN);
        if (collectErrors)
            ::dup2(errors[1], STDERR_FILENO);
        ::alarm(seconds);
        const std::string text = body();
        std::fflush(nullptr);
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::write(answer[1], text.data() + done, text.size() - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(answer[1]);
    ::close(errors[1]);
    // The answer comes after the body; standard error is read after it (a
    // test writes only a few lines there, well within a pipe's buffer).
    auto drain = [](int fd) {
        std::string text;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            text.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(fd);
        return text;
    };
    result.answer = drain(answer[0]);
    result.errors = drain(errors[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    result.finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

} // namespace boundedchild
