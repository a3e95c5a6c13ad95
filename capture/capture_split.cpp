// Parts of a range: see capture_split.h.
#include "capture/capture_split.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>

namespace capture {

// Cuts a range of frames into parts, shares cores and memory among the processes that draw them,
// and checks a set of part manifests before they are joined. joinProblems calls chunkSpan for the
// frame count it expects of each part, so a change to the rounding there makes parts drawn earlier
// stop matching. Its checks run in stages and stop at the first stage that finds something,
// because the later ones rely on the earlier. The functions keep no state between calls.
ChunkSpan chunkSpan(std::int64_t total, int index, int count)
{
    if (count <= 0 || index <= 0 || index > count || total <= 0)
        return ChunkSpan{0, count <= 0 ? std::max<std::int64_t>(total, 0) : 0};
    // Boundaries at floor(total * i / K): no part is two frames longer than
    // another, and part i ends where part i + 1 begins.
    const std::int64_t begin = total * (index - 1) / count;
    // Multiplying before dividing makes the last part end exactly at total. 10 frames in 3 parts
    // give the boundaries 0, 3, 6 and 10, so the parts hold 3, 3 and 4 frames; with fewer frames
    // than parts, some parts are empty.
    const std::int64_t end = total * index / count;
    return ChunkSpan{begin, end - begin};
}

int threadsPerJob(int cores, int jobs)
{
    if (jobs < 1)
        jobs = 1;
    // The division rounds down, so 16 cores for 3 jobs give 5 threads each and leave one core
    // over; 4 cores for 8 jobs would give 0, which max raises to 1.
    return std::max(1, cores / jobs);
}

std::int64_t processBytesFor(int width, int height)
{
    constexpr std::int64_t kBase = 300LL << 20;
    // Bytes a pixel, from 1.3 GB at 3840x2160 less the base: colour and
    // depth targets, the two read-back copies and their pack buffers, the
    // frames queued for writing.
    constexpr std::int64_t kPerPixel = 120;
    // The cast makes the whole product 64-bit. 3840x2160 gives 314,572,800 + 995,328,000 bytes,
    // about 1.31 GB; a side below 1 counts as 1.
    return kBase + kPerPixel * static_cast<std::int64_t>(std::max(width, 1)) * std::max(height, 1);
}

std::int64_t encoderBytesFor(int width, int height)
{
    constexpr std::int64_t kBase = 100LL << 20;
    // Its reference and look-ahead frames in YUV, and the frames in flight.
    constexpr std::int64_t kPerPixel = 280;
    return kBase + kPerPixel * static_cast<std::int64_t>(std::max(width, 1)) * std::max(height, 1);
}

int jobsThatFit(int jobs, std::int64_t available, std::int64_t perProcess)
{
    if (jobs < 1)
        return 1;
    // An available of -1, which memAvailableBytes returns when it finds no figure, leaves the
    // number of jobs as asked.
    if (perProcess <= 0 || available < 0)
        return jobs;
    // jobs is at least 1 here, which clamp needs for its bounds to be in order. 8 jobs of 1.3 GB
    // with 5 GB available come to 3.
    return static_cast<int>(std::clamp<std::int64_t>(available / perProcess, 1, jobs));
}

std::int64_t memAvailableBytes(const std::string& meminfo)
{
    std::istringstream in(meminfo);
    std::string line;
    while (std::getline(in, line)) {
        long long kb = 0;
        char unit[8] = {};
        // Both conversions must succeed and the unit must be kB, or the search goes on to the next
        // line. %7s leaves room for the terminator in unit[8].
        if (std::sscanf(line.c_str(), "MemAvailable: %lld %7s", &kb, unit) == 2 && kb >= 0 && std::string(unit) == "kB")
            return static_cast<std::int64_t>(kb) * 1024;
    }
    return -1;
}

namespace {

std::string number(double value)
{
    char buf[64];
    // 17 significant digits tell any two different doubles apart, so equal text in identityFields
    // means equal times.
    std::snprintf(buf, sizeof buf, "%.17g", value);
    return buf;
}

const char* const kAspectNames[] = {"4:3", "16:10", "16:9"};

// The fields a part's frames depend on, by name, as text to compare.
std::vector<std::pair<std::string, std::string>> identityFields(const Manifest& m)
{
    const Options& o = m.options;
    // joinProblems compares these lists by position, so each manifest must yield the same names in
    // the same order. The chunk entry holds only the number of parts, since the index is meant to
    // differ.
    return {
        {"program.version", m.programVersion},
        {"data.sha256", m.dataSha256},
        {"driver.renderer", m.glRenderer},
        {"driver.version", m.glVersion},
        {"options.width", std::to_string(o.width)},
        {"options.height", std::to_string(o.height)},
        {"options.fps", o.rate.text()},
        {"options.from", number(o.fromSeconds)},
        {"options.to", o.toSeconds ? number(*o.toSeconds) : "the show's end"},
        {"options.lowRes", o.lowRes ? "true" : "false"},
        {"options.reducedFlashing", o.reducedFlashing ? "true" : "false"},
        {"options.hud", o.hud ? "true" : "false"},
        {"options.aspect", o.aspectIndex >= 0 && o.aspectIndex < 3 ? kAspectNames[o.aspectIndex] : "?"},
        {"options.chunk", "of " + std::to_string(o.chunkCount)},
    };
}

std::string partLabel(const Options& o)
{
    return std::to_string(o.chunkIndex) + "/" + std::to_string(o.chunkCount);
}

} // namespace

std::vector<std::string> joinProblems(const std::vector<JoinPart>& parts, RangeFrames rangeFrames)
{
    std::vector<std::string> problems;
    if (parts.empty()) {
        problems.push_back("no parts were given");
        return problems;
    }
    for (const JoinPart& p : parts) {
        const Options& o = p.manifest.options;
        if (o.command != Command::Frames || o.chunkCount < 1)
            problems.push_back(p.name + ": not a part of a range (made by " + commandName(o.command) +
                               (o.command == Command::Frames ? " without --chunk" : "") + ")");
    }
    if (!problems.empty())
        return problems;

    const JoinPart& first = parts.front();
    const auto reference = identityFields(first.manifest);
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const auto fields = identityFields(parts[i].manifest);
        for (std::size_t f = 0; f < fields.size(); ++f)
            if (fields[f].second != reference[f].second)
                problems.push_back(parts[i].name + ": " + fields[f].first + " is \"" + fields[f].second + "\", " +
                                   first.name + " has \"" + reference[f].second + "\"");
    }
    if (!problems.empty())
        return problems;

    const int count = first.manifest.options.chunkCount;
    const std::int64_t total = rangeFrames(first.manifest.options);
    std::map<int, std::string> seen;
    for (const JoinPart& p : parts) {
        const Options& o = p.manifest.options;
        if (const auto it = seen.find(o.chunkIndex); it != seen.end()) {
            problems.push_back(p.name + ": part " + partLabel(o) + " is given twice (also " + it->second + ")");
            // A repeated number skips the frame count check, and the first part that had it stays
            // in seen.
            continue;
        }
        seen[o.chunkIndex] = p.name;
        const ChunkSpan span = chunkSpan(total, o.chunkIndex, o.chunkCount);
        if (p.manifest.frameCount != span.count)
            problems.push_back(p.name + ": part " + partLabel(o) + " holds " + std::to_string(p.manifest.frameCount) +
                               " frames; that part of the range has " + std::to_string(span.count) +
                               " (an interrupted or cut-short run?)");
    }
    std::string missing;
    for (int i = 1; i <= count; ++i)
        if (seen.count(i) == 0)
            missing += (missing.empty() ? "" : ", ") + std::to_string(i) + "/" + std::to_string(count);
    // A comma in the list shows that more than one part is missing, as in "2/4, 3/4", and picks
    // the plural wording.
    if (!missing.empty())
        problems.push_back("part" + std::string(missing.find(',') == std::string::npos ? " " : "s ") + missing +
                           (missing.find(',') == std::string::npos ? " is" : " are") + " missing");
    return problems;
}

std::vector<JoinPart> partsInOrder(std::vector<JoinPart> parts)
{
    std::stable_sort(parts.begin(), parts.end(), [](const JoinPart& a, const JoinPart& b) {
        return a.manifest.options.chunkIndex < b.manifest.options.chunkIndex;
    });
    return parts;
}

} // namespace capture
