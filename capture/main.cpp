// m3917-capture: renders the show offline at exact music times, to PNG files,
// a contact sheet of its scene states, or a video with the song.
#include "common/version.h"
#include "engine/archive.h"
#include "host/data_location.h"
#include "host/show_startup.h"
#include "capture/capture_commands.h"
#include "capture/capture_jobs.h"
#include "capture/capture_join.h"
#include "capture/capture_options.h"
#include "capture/console.h"
#include "capture/verify_command.h"
#include "platform/termination.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int run(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    const capture::ParseResult parsed = capture::parseArguments(args);
    switch (parsed.kind) {
    case capture::ParseResult::Kind::Help: std::fputs(capture::usageText().c_str(), stdout); return 0;
    case capture::ParseResult::Kind::Version: std::printf("m3917-capture %s\n", kM3917Version); return 0;
    case capture::ParseResult::Kind::Error:
        std::fprintf(stderr, "m3917-capture: %s\n\n%s", parsed.error.c_str(), capture::usageText().c_str());
        return 2;
    case capture::ParseResult::Kind::Run: break;
    }

    capture::Options o = parsed.options;
    lumarack::setArchiveRequiredFiles(host::showDataFiles());
    if (o.dataPath.empty()) {
        // The same places the show looks in, the installed share/ included.
        o.dataPath = host::firstExisting(host::systemDataArchiveCandidates(kDataArchiveName));
    }
    if (o.jobs > 1)
        return capture::runJobs(o);
    switch (o.command) {
    case capture::Command::Frame: return capture::runFrame(o);
    case capture::Command::Frames: return o.stripeCount > 0 ? capture::runStripe(o) : capture::runFrames(o);
    case capture::Command::Sheet: return capture::runSheet(o);
    case capture::Command::Video: return capture::runVideo(o);
    case capture::Command::Flashes: return capture::runFlashes(o);
    case capture::Command::Verify: return capture::runVerify(o);
    case capture::Command::Join: return capture::runJoin(o);
    }
    return 1;
}

} // namespace

// Running out of memory or threads anywhere (a worker's failure is taken on
// this thread) ends with one line and status 1. The commands' own objects
// (the encoder, the PNG workers) are stopped as the exception unwinds them.
int main(int argc, char** argv)
{
    platform::prepareProcess();
    try {
        return run(argc, argv);
    } catch (...) {
        try {
            capture::say(platform::uncaughtFailureText(std::current_exception())); // off the progress bar's line
        } catch (...) {
            // Not even the line's few bytes.
            std::fputs("m3917-capture: out of memory\n", stderr);
        }
        // Without the static destructors: in a process out of memory they
        // could only fail again.
        std::fflush(nullptr);
        std::_Exit(1);
    }
}
