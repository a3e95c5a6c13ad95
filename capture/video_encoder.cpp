// ffmpeg and the sound file: see video_encoder.h.
#include "capture/video_encoder.h"

#include "platform/files.h"
#include "platform/termination.h"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace capture {

namespace {

void put16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v & 0xff));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xff));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

void putTag(std::vector<std::uint8_t>& out, const char* tag)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(tag[i]));
}

} // namespace

std::string findOnPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        if (dir.empty())
            dir = ".";
        const std::string candidate = dir + "/" + program;
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

namespace {

// RGB to Y'CbCr with the BT.709 matrix into limited (16-235) range, 4:2:0,
// and the same stated in the stream and the container; without the tags a
// player guesses, and for HD it guesses BT.709.
void addBt709(std::vector<std::string>& a)
{
    a.insert(a.end(),
             {"-vf", "scale=out_color_matrix=bt709:out_range=tv:flags=accurate_rnd+full_chroma_int,format=yuv420p",
              "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range", "tv"});
}

// The frames as they are: RGB (the alpha dropped), full range, sRGB's transfer.
void addLosslessRgb(std::vector<std::string>& a)
{
    a.insert(a.end(), {"-vf", "format=bgr0", "-c:v", "ffv1", "-level", "3", "-g", "1", "-slicecrc", "1", "-colorspace",
                       "rgb", "-color_primaries", "bt709", "-color_trc", "iec61966-2-1", "-color_range", "pc"});
}

// No encoder version strings, no creation time, no tags carried over from
// the inputs and fixed IDs (Matroska's segment UID is random otherwise): the
// same frames and sound give the same file.
void addBitExact(std::vector<std::string>& a)
{
    a.insert(a.end(), {"-map_metadata", "-1", "-map_chapters", "-1", "-fflags", "+bitexact", "-flags:v", "+bitexact",
                       "-flags:a", "+bitexact"});
}

} // namespace

std::vector<std::string> ffmpegArguments(const EncodeJob& job)
{
    std::vector<std::string> a = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostats", "-y"};
    // Frames: raw, exactly as the capture made them, at the capture's exact
    // rate (a ratio such as 30000/1001 stays one).
    a.insert(a.end(), {"-f", "rawvideo", "-pix_fmt", "rgba", "-video_size",
                       std::to_string(job.width) + "x" + std::to_string(job.height), "-framerate", job.fps.text(), "-i",
                       "pipe:0"});
    if (job.withAudio)
        a.insert(a.end(), {"-f", "wav", "-i", "file:/dev/fd/3"});
    a.insert(a.end(), {"-map", "0:v:0"});
    if (job.withAudio)
        a.insert(a.end(), {"-map", "1:a:0"});

    if (job.lossless) {
        addLosslessRgb(a);
        if (job.withAudio)
            a.insert(a.end(), {"-c:a", "flac"});
        addBitExact(a);
        a.insert(a.end(), {"-f", "matroska"});
        a.push_back("file:" + job.outputPath);
        return a;
    }

    switch (job.container) {
    case Container::Mp4:
        a.insert(a.end(), {"-c:v", "libx264", "-preset", "veryfast", "-crf", "18"});
        addBt709(a);
        if (job.withAudio)
            a.insert(a.end(), {"-c:a", "aac", "-b:a", "192k"});
        addBitExact(a);
        a.insert(a.end(), {"-movflags", "+faststart", "-f", "mp4"});
        break;
    case Container::Mkv:
        a.insert(a.end(), {"-c:v", "libx264", "-preset", "veryfast", "-crf", "18"});
        addBt709(a);
        if (job.withAudio)
            a.insert(a.end(), {"-c:a", "flac"});
        addBitExact(a);
        a.insert(a.end(), {"-f", "matroska"});
        break;
    case Container::Webm:
        a.insert(a.end(), {"-c:v", "libvpx-vp9", "-crf", "30", "-b:v", "0", "-row-mt", "1", "-deadline", "good",
                           "-cpu-used", "4"});
        addBt709(a);
        if (job.withAudio)
            a.insert(a.end(), {"-c:a", "libopus", "-b:a", "160k"});
        addBitExact(a);
        a.insert(a.end(), {"-f", "webm"});
        break;
    }
    // The output is a file, whatever its name looks like.
    a.push_back("file:" + job.outputPath);
    return a;
}

std::vector<std::uint8_t> wavBytes(const std::vector<std::int16_t>& interleaved, int channels, int sampleRate,
                                   std::int64_t firstFrame, std::int64_t frameCount)
{
    const std::uint32_t blockAlign = static_cast<std::uint32_t>(channels) * 2;
    const std::uint64_t dataBytes = static_cast<std::uint64_t>(frameCount) * blockAlign;
    std::vector<std::uint8_t> out;
    out.reserve(44 + dataBytes);
    putTag(out, "RIFF");
    put32(out, static_cast<std::uint32_t>(36 + dataBytes));
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, static_cast<std::uint32_t>(channels));
    put32(out, static_cast<std::uint32_t>(sampleRate));
    put32(out, static_cast<std::uint32_t>(sampleRate) * blockAlign);
    put16(out, blockAlign);
    put16(out, 16);
    putTag(out, "data");
    put32(out, static_cast<std::uint32_t>(dataBytes));
    const std::int64_t songFrames = channels > 0 ? static_cast<std::int64_t>(interleaved.size()) / channels : 0;
    for (std::int64_t f = firstFrame; f < firstFrame + frameCount; ++f)
        for (int c = 0; c < channels; ++c) {
            const std::int16_t s =
                (f >= 0 && f < songFrames) ? interleaved[static_cast<std::size_t>(f * channels + c)] : 0;
            put16(out, static_cast<std::uint16_t>(s));
        }
    return out;
}

void audioSpan(double startSeconds, std::int64_t videoFrames, FrameRate fps, int sampleRate, std::int64_t& first,
               std::int64_t& count)
{
    first = std::llround(startSeconds * sampleRate);
    // From the frame count, so that sound and picture end together: the
    // frames last videoFrames * den / num seconds, rounded once, to the
    // nearest sample.
    const std::int64_t scaled = videoFrames * sampleRate * fps.den;
    count = (scaled + fps.num / 2) / fps.num;
}

FfmpegProcess::~FfmpegProcess()
{
    if (pid_ > 0)
        kill();
}

bool FfmpegProcess::start(const std::vector<std::string>& arguments, const std::vector<std::uint8_t>& wav,
                          std::string& error)
{
    int audioFd = -1;
    if (!wav.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string name = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/m3917-capture-XXXXXX";
        std::vector<char> buf(name.begin(), name.end());
        buf.push_back('\0');
        audioFd = mkstemp(buf.data());
        if (audioFd < 0) {
            error = std::string("cannot make a temporary file for the sound: ") + std::strerror(errno);
            return false;
        }
        // Gone from the directory at once; ffmpeg reopens it through fd 3.
        ::unlink(buf.data());
        if (!platform::writeAll(audioFd, wav.data(), wav.size())) {
            error = std::string("cannot write the sound's temporary file: ") + std::strerror(errno);
            ::close(audioFd);
            return false;
        }
    }

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        if (audioFd >= 0)
            ::close(audioFd);
        return false;
    }
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // fork and exec rather than posix_spawn, for the one thing the child has
    // to do first: die with us. An encoder left running when the capture is
    // killed would go on writing a file nobody removes. Between fork and exec
    // only async-signal-safe calls are made.
    int execError[2];
    if (::pipe2(execError, O_CLOEXEC) != 0) {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        if (audioFd >= 0)
            ::close(audioFd);
        return false;
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
        // The capture's own handlers do not belong in the encoder.
        for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE})
            std::signal(signal, SIG_DFL);
        ::dup2(pipeFds[0], 0);
        if (audioFd >= 0)
            ::dup2(audioFd, 3);
        ::execvp(argv[0], argv.data());
        const int why = errno;
        if (::write(execError[1], &why, sizeof why) < 0)
            ::_exit(127);
        ::_exit(127);
    }
    const int forkErrno = errno;
    ::close(execError[1]);
    ::close(pipeFds[0]);
    if (audioFd >= 0)
        ::close(audioFd);
    int rc = pid < 0 ? forkErrno : 0;
    if (pid > 0) {
        // Closed by exec on success; otherwise it carries exec's errno.
        int why = 0;
        ssize_t got = 0;
        while ((got = ::read(execError[0], &why, sizeof why)) < 0 && errno == EINTR) {}
        if (got == sizeof why) {
            rc = why;
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
        }
    }
    ::close(execError[0]);
    if (rc != 0) {
        ::close(pipeFds[1]);
        error = rc == ENOENT ? std::string("ffmpeg was not found on PATH; install it (Debian: apt-get install ffmpeg)")
                             : std::string("ffmpeg could not be started: ") + std::strerror(rc);
        return false;
    }
    // A stuck encoder would keep the capture waiting on its pipe: an
    // interruption kills it at once.
    platform::setChildToKill(pid);
    pid_ = pid;
    framesFd_ = pipeFds[1];
    return true;
}

bool FfmpegProcess::write(const std::uint8_t* bytes, std::size_t size)
{
    return framesFd_ >= 0 && platform::writeAll(framesFd_, bytes, size);
}

int FfmpegProcess::finish()
{
    if (framesFd_ >= 0) {
        ::close(framesFd_);
        framesFd_ = -1;
    }
    if (pid_ <= 0)
        return -1;
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
    platform::setChildToKill(-1);
    pid_ = -1;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

void FfmpegProcess::kill()
{
    if (pid_ > 0)
        ::kill(pid_, SIGTERM);
    finish();
}

} // namespace capture
