/*
 * Builds the files and images that engine tests read, runs helper programs, and records what the
 * engine reports. Tests fill a ScratchDir through the writers, which create missing parent
 * directories first; makeZip goes through runProgram. The void helpers check with ASSERT, which
 * leaves only the helper, so the calling test carries on after a failure. The capture classes
 * register their own address as the sink on construction and clear it on destruction, so they
 * record only while alive.
 */
#include "engine_test_support.h"

#include "engine/log.h"

#include <stb_image_write.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace enginetest {

ScratchDir::ScratchDir()
{
    const char* base = std::getenv("M3917_TEST_TMP");
    const std::string root = base != nullptr && base[0] != '\0' ? base : "/tmp";
    fs::create_directories(root);
    std::string pattern = root + "/engine-XXXXXX";
    // mkdtemp overwrites the six X's in place, so it needs a writable, NUL-terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // ASSERT macros return a value-less result and cannot be used in a constructor; ADD_FAILURE
    // can.
    if (mkdtemp(buffer.data()) == nullptr)
        ADD_FAILURE() << "mkdtemp failed: " << std::strerror(errno);
    path_ = buffer.data();
}

ScratchDir::~ScratchDir()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

void writeFile(const std::string& path, const std::string& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string withoutLineTimes(const std::string& text)
{
    static const std::regex kTime("^[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3} ");
    std::string out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        out += std::regex_replace(line, kTime, "", std::regex_constants::format_first_only);
        // getline reaches the end of the stream only on a last line without a newline, so "a\nb"
        // gains no newline after b.
        if (!lines.eof())
            out += '\n';
    }
    if (!text.empty() && text.back() == '\n' && (out.empty() || out.back() != '\n'))
        out += '\n';
    return out;
}

Image solidBands(int width, int height, const std::vector<std::vector<unsigned char>>& bandColours)
{
    Image image;
    image.width = width;
    image.height = height;
    image.rgba.resize(static_cast<std::size_t>(width) * height * 4);
    const int bands = static_cast<int>(bandColours.size());
    for (int y = 0; y < height; ++y) {
        // Integer division spreads the rows: 10 rows over 3 bands give 4, 3 and 3. There must be
        // at least one band, each with four bytes or more.
        const auto& colour = bandColours[static_cast<std::size_t>(y * bands / height)];
        for (int x = 0; x < width; ++x)
            std::memcpy(&image.rgba[(static_cast<std::size_t>(y) * width + x) * 4], colour.data(), 4);
    }
    return image;
}

void writePng(const std::string& path, const Image& image)
{
    fs::create_directories(fs::path(path).parent_path());
    ASSERT_NE(stbi_write_png(path.c_str(), image.width, image.height, 4, image.rgba.data(), image.width * 4), 0);
}

void writeJpeg(const std::string& path, const Image& image, int quality)
{
    fs::create_directories(fs::path(path).parent_path());
    // The JPEG writer takes no row stride, so rows must be tightly packed, and it ignores the
    // alpha byte.
    ASSERT_NE(stbi_write_jpg(path.c_str(), image.width, image.height, 4, image.rgba.data(), quality), 0);
}

// The child's output is read to its end before waitpid; waiting first could deadlock once the
// child filled the pipe.
RunResult runProgram(const std::vector<std::string>& argv, const std::string& workingDir,
                     const std::vector<std::string>& extraEnv)
{
    RunResult result;
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return result;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], 1);
        dup2(pipeFds[1], 2);
        close(pipeFds[0]);
        close(pipeFds[1]);
        if (!workingDir.empty() && chdir(workingDir.c_str()) != 0)
            _exit(126);
        // putenv keeps the pointer instead of copying; extraEnv outlives its use here, up to the
        // exec.
        for (const std::string& entry : extraEnv)
            putenv(const_cast<char*>(entry.c_str()));
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only if execvp failed. _exit skips the exit handlers and stdio buffers inherited
        // from the test process.
        _exit(127);
    }
    // While the parent held a write end, read would never report end of file.
    close(pipeFds[1]);
    char buffer[4096];
    ssize_t got;
    while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        result.output.append(buffer, static_cast<std::size_t>(got));
    close(pipeFds[0]);
    int status = 0;
    // A failed fork or a child killed by a signal leaves the status at -1.
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    return result;
}

void makeZip(const std::string& sourceDir, const std::string& zipPath)
{
    // zip resolves names relative to its working directory, so run it inside
    // the source directory; -X keeps the archive free of extra attributes.
    fs::create_directories(fs::path(zipPath).parent_path());
    const RunResult r = runProgram({"zip", "-q", "-r", "-X", zipPath, "."}, sourceDir, {});
    ASSERT_EQ(r.status, 0) << r.output;
}

LogCapture::LogCapture()
{
    lumarack::setLogSink(&LogCapture::sink, this);
}

LogCapture::~LogCapture()
{
    lumarack::setLogSink(nullptr, nullptr);
}

void LogCapture::sink(const char* text, void* user)
{
    static_cast<LogCapture*>(user)->messages_.emplace_back(text);
}

// Counts messages, not occurrences: a needle found twice in one message adds 1.
int LogCapture::count(const std::string& needle) const
{
    int n = 0;
    for (const std::string& m : messages_)
        n += m.find(needle) != std::string::npos ? 1 : 0;
    return n;
}

std::string LogCapture::all() const
{
    std::string text;
    for (const std::string& m : messages_)
        text += m;
    return text;
}

BoxCapture::BoxCapture()
{
    platform::setMessageBoxSink(&BoxCapture::sink, this);
}

BoxCapture::~BoxCapture()
{
    platform::setMessageBoxSink(nullptr, nullptr);
}

// Both strings are copied into the record, so the caller's buffers need not outlive the call.
void BoxCapture::sink(const char* text, const char* caption, platform::BoxIcon icon, void* user)
{
    static_cast<BoxCapture*>(user)->boxes_.push_back({text, caption, icon});
}

} // namespace enginetest
