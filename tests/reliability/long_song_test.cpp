// The live show with a song far longer than the show (ten minutes less a
// little, under the length limit): only what the show plays, with a margin,
// is decoded, not minutes nobody hears (memory and start-up time). The song
// plays through SDL's "disk" audio driver into /dev/null, so that the line
// saying what plays is logged without a sound card.
#include "child_process.h"
#include "ogg_fixture.h"
#include "pak_members.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

const std::string kProgram = M3917_PROGRAM;
const std::string kDataPak = M3917_DATA_PAK;

TEST(LongSong, OnlyTheShowsLengthIsDecoded)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    std::string problem;
    const std::vector<ZipMember> members = readShowFiles(kDataPak, problem);
    ASSERT_FALSE(members.empty()) << problem;
    const std::string dir = makeScratchDir("long-song");
    ASSERT_FALSE(dir.empty());
    const std::string data = dir + "/data";
    std::filesystem::create_directories(data);
    const std::vector<unsigned char> song = musictest::encodeOgg(musictest::silence(590.0, 1, 8000), 1, 8000, 0.0f);
    for (const auto& [name, bytes] : members) {
        const std::string written = name == "song1.ogg" ? std::string(song.begin(), song.end()) : bytes;
        ASSERT_TRUE(writeWholeFile(data + "/" + name, written));
    }

    Child show;
    ASSERT_TRUE(show.start({kProgram, "--play", "--windowed", "--data", data},
                           {"XDG_STATE_HOME=" + dir + "/state", "XDG_CONFIG_HOME=" + dir + "/config",
                            "XDG_RUNTIME_DIR=" + dir, "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=/dev/null"},
                           dir));
    const std::string playing = "lrkPlaySong(): playing song1.ogg (8000 Hz, mono, ";
    for (double t = 0; t < 120.0 && show.running() && show.errorsSoFar().find(playing) == std::string::npos; t += 0.1)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    show.stop(10.0);
    const ChildResult run = show.wait(30.0);
    const std::size_t at = run.errors.find(playing);
    ASSERT_NE(at, std::string::npos) << run.describe() << "\n" << run.errors;
    const std::string said = run.errors.substr(at + playing.size(), run.errors.find('\n', at) - at - playing.size());
    EXPECT_TRUE(said.starts_with("the first ")) << said;
    const double seconds = std::atof(said.c_str() + (said.starts_with("the first ") ? 10 : 0));
    EXPECT_GE(seconds, 137.5) << said;
    EXPECT_LE(seconds, 150.0) << said;
}

} // namespace
