/*
 * Helpers that let a test start a program, wait for it and look at the files it left. runProgram
 * builds the child's environment and arguments, spawns it with its output sent to temporary files,
 * and reads those back once it has ended. The directory and file helpers report failure through
 * empty results, not exceptions, so callers check for emptiness.
 */
#include "run_program.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// Blocks until the child ends. argv[0] must be a path to the program, since posix_spawn does not
// search PATH.
ProgramRun runProgram(const std::vector<std::string>& argv, const std::string& workingDirectory,
                      const std::vector<std::string>& environment)
{
    ProgramRun run;
    // Unlinked temporary files: a pipe could fill up while we wait.
    char errPath[] = "/tmp/m3917-capture-test-XXXXXX";
    const int errFd = mkstemp(errPath);
    char outPath[] = "/tmp/m3917-capture-test-XXXXXX";
    const int outFd = mkstemp(outPath);
    if (errFd < 0 || outFd < 0)
        return run;
    // With the names gone, the open descriptors alone keep the data, and the space is freed when
    // the last one closes.
    unlink(errPath);
    unlink(outPath);

    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        // Names are compared whole, up to the '=', so an entry for PATH does not displace PATHEXT.
        const bool replaced = std::any_of(environment.begin(), environment.end(),
                                          [&](const std::string& n) { return n.substr(0, n.find('=')) == name; });
        if (!replaced)
            env.push_back(entry);
    }
    env.insert(env.end(), environment.begin(), environment.end());

    // These arrays only borrow the characters of argv and env, so neither may change before the
    // spawn. Both must end in a null pointer.
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    if (!workingDirectory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        // An exit code of 3 is reported as 3, and death by signal 9 as 137.
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    auto slurp = [](int fd, std::string& into) {
        // The child wrote through duplicates of these descriptors, which share one file offset, so
        // it now stands at the end of the output.
        lseek(fd, 0, SEEK_SET);
        char buf[4096];
        ssize_t n;
        while ((n = read(fd, buf, sizeof buf)) > 0)
            into.append(buf, static_cast<std::size_t>(n));
        close(fd);
    };
    slurp(errFd, run.errors);
    slurp(outFd, run.output);
    return run;
}

std::string makeScratchDirectory(const std::string& label)
{
    const char* base = std::getenv("M3917_TEST_TMP");
    std::string root = base != nullptr ? base : "/tmp";
    // Creates the last path level only; the result is ignored because the directory may already
    // exist.
    mkdir(root.c_str(), 0777);
    std::string pattern = root + "/" + label + "-XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable, null-terminated copy.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    const char* made = mkdtemp(buf.data());
    return made != nullptr ? made : std::string();
}

std::vector<std::string> listDirectory(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(d);
    }
    // readdir promises no order; sorting lets tests compare two listings directly.
    std::sort(names.begin(), names.end());
    return names;
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}
