// engine_test_support.h: what the engine's tests share: scratch directories,
// small images written with stb_image_write, ZIP archives made with the `zip`
// program, and sinks that record the log and the message boxes.
#pragma once

#include "platform/platform.h"

#include <string>
#include <vector>

namespace enginetest {

// A fresh directory under $M3917_TEST_TMP (or /tmp), removed by the destructor.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);
// `text` with the "HH:MM:SS.mmm " that begins each line of the default log
// taken off; a line without one is kept whole, so comparing still sees it.
std::string withoutLineTimes(const std::string& text);

// RGBA pixels, rows top first.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;
};
Image solidBands(int width, int height, const std::vector<std::vector<unsigned char>>& bandColours);
void writePng(const std::string& path, const Image& image);
void writeJpeg(const std::string& path, const Image& image, int quality);

// Zips every file below `sourceDir` (paths relative to it) into `zipPath`.
void makeZip(const std::string& sourceDir, const std::string& zipPath);

// Runs `argv` in `workingDir` with extra environment entries; answers the exit
// status (-1 when it did not exit normally) and what it wrote to stdout and
// stderr, merged.
struct RunResult {
    int status = -1;
    std::string output;
};
RunResult runProgram(const std::vector<std::string>& argv, const std::string& workingDir,
                     const std::vector<std::string>& extraEnv);

// Collects lrkMsg output while alive and restores the default sink after.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    const std::vector<std::string>& messages() const { return messages_; }
    // Messages that contain `needle`.
    int count(const std::string& needle) const;
    std::string all() const;

private:
    static void sink(const char* text, void* user);
    std::vector<std::string> messages_;
};

// Collects message boxes while alive.
struct RecordedBox {
    std::string text;
    std::string caption;
    platform::BoxIcon icon;
};
class BoxCapture {
public:
    BoxCapture();
    ~BoxCapture();
    const std::vector<RecordedBox>& boxes() const { return boxes_; }

private:
    static void sink(const char* text, const char* caption, platform::BoxIcon icon, void* user);
    std::vector<RecordedBox> boxes_;
};

} // namespace enginetest
