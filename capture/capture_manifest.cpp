// The capture manifest's JSON: see capture_manifest.h.
#include "capture/capture_manifest.h"

#include <climits>

#include <nlohmann/json.hpp>

namespace capture {

namespace {

// Fields in the order written here, for a reader of the file.
using json = nlohmann::ordered_json;

// parseManifest demands this text and the version below exactly. Fields added later are read as
// optional there instead, so that manifests already written stay readable.
constexpr const char* kFormat = "m3917-capture-manifest";
constexpr int kFormatVersion = 1;
// Indexed by Options::aspectIndex, so the order matters. parseManifest looks the text up again
// with a loop over three entries, which must grow with this list.
const char* const kAspects[] = {"4:3", "16:10", "16:9"};

const char* containerText(Container c)
{
    switch (c) {
    case Container::Mp4: return "mp4";
    case Container::Mkv: return "mkv";
    case Container::Webm: return "webm";
    }
    return "?";
}

// Only a dot in the last path component starts an extension: "out.d/clip.mp4" gives "out.d/clip",
// while "out.d/clip" is returned whole.
std::string withoutExtension(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path;
    return path.substr(0, dot);
}

// 64 hex digits are the 32 bytes of a SHA-256. Capitals are refused because digests are compared
// as plain strings, where "AB" and "ab" would differ.
bool isHexDigest(const std::string& s)
{
    return s.size() == 64 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

} // namespace

std::string manifestPathFor(const Options& options)
{
    if (options.command == Command::Frames)
        return options.out + "/manifest.json";
    // Any name the output may have, the manifest may have too: where
    // NAME.manifest.json would pass the file system's limit on a name, NAME
    // is cut to fit (the run says where it wrote it).
    const std::string suffix = ".manifest.json";
    std::string stem = withoutExtension(options.out);
    const std::size_t slash = stem.find_last_of('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // NAME_MAX limits one path component, so the directory is not counted. On Linux it is 255 and
    // the suffix takes 14, leaving 241: a 250-byte stem loses its last 9 bytes.
    const std::size_t room = NAME_MAX - suffix.size();
    if (stem.size() - nameStart > room)
        stem.resize(nameStart + room);
    return stem + suffix;
}

// Which keys appear depends on the command: a time for a single frame, a range otherwise,
// container and lossless for a video. parseManifest expects the keys under the same conditions, so
// change the two together.
std::string manifestText(const Manifest& m)
{
    const Options& o = m.options;
    json opts = {
        {"command", commandName(o.command)},
        {"out", o.out},
        {"width", o.width},
        {"height", o.height},
        {"fps", {{"num", o.rate.num}, {"den", o.rate.den}}},
        {"lowRes", o.lowRes},
        {"supersample", o.supersample},
        {"reducedFlashing", o.reducedFlashing},
        {"hud", o.hud},
        {"aspect", kAspects[o.aspectIndex]},
    };
    if (o.command == Command::Frame) {
        opts["at"] = o.atSeconds;
    } else {
        opts["from"] = o.fromSeconds;
        // An open end is written as null rather than left out, because parseManifest requires the
        // key and takes null as no end given.
        opts["to"] = o.toSeconds ? json(*o.toSeconds) : json(nullptr);
    }
    // A part of a range (frames --chunk): which part; its frames are that
    // part's, named by their place in the whole range.
    if (o.chunkCount > 0)
        opts["chunk"] = {{"index", o.chunkIndex}, {"count", o.chunkCount}};
    if (o.command == Command::Video) {
        opts["container"] = containerText(o.container);
        opts["lossless"] = o.lossless;
    }
    const json doc = {
        {"format", kFormat},
        {"formatVersion", kFormatVersion},
        {"program", {{"name", "m3917-capture"}, {"version", m.programVersion}}},
        {"data", {{"path", m.dataPath}, {"sha256", m.dataSha256}}},
        {"driver", {{"renderer", m.glRenderer}, {"version", m.glVersion}}},
        {"options", opts},
        {"frameCount", m.frameCount},
        {"pixels", "RGB, 8 bits a channel, rows top-down, as read back before encoding"},
        {"frameSha256", m.frameSha256},
    };
    // Invalid UTF-8 (a file name) is replaced rather than thrown over.
    return doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

// Everything is read into a local manifest and moved to m after the last check, so on false m is
// untouched and error says why.
bool parseManifest(const std::string& text, Manifest& m, std::string& error)
{
    // The false turns off exceptions for bad syntax, which comes back as a discarded value
    // instead. Missing or mistyped fields still throw further down and are caught at the end.
    const json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        error = "not JSON";
        return false;
    }
    try {
        // Checked before the other fields, so that some other JSON file is called that instead of
        // being reported for a missing field.
        if (doc.at("format").get<std::string>() != kFormat) {
            error = "not a capture manifest (\"format\" is not " + std::string(kFormat) + ")";
            return false;
        }
        if (doc.at("formatVersion").get<int>() != kFormatVersion) {
            error = "manifest format version " + doc.at("formatVersion").dump() + " is not one this program reads";
            return false;
        }
        Manifest r;
        r.programVersion = doc.at("program").at("version").get<std::string>();
        r.dataPath = doc.at("data").at("path").get<std::string>();
        r.dataSha256 = doc.at("data").at("sha256").get<std::string>();
        r.glRenderer = doc.at("driver").at("renderer").get<std::string>();
        r.glVersion = doc.at("driver").at("version").get<std::string>();
        const json& opts = doc.at("options");
        Options& o = r.options;
        const std::string command = opts.at("command").get<std::string>();
        if (command == "frame")
            o.command = Command::Frame;
        else if (command == "frames")
            o.command = Command::Frames;
        else if (command == "video")
            o.command = Command::Video;
        else {
            error = "options.command " + opts.at("command").dump() + " is not frame, frames or video";
            return false;
        }
        o.out = opts.at("out").get<std::string>();
        o.width = opts.at("width").get<int>();
        o.height = opts.at("height").get<int>();
        o.rate = FrameRate(opts.at("fps").at("num").get<int>(), opts.at("fps").at("den").get<int>());
        o.lowRes = opts.at("lowRes").get<bool>();
        // Written since supersampling came; an older manifest's frames had none.
        o.supersample = opts.value("supersample", 1);
        // The message can look the key up again because an absent one became 1 and passes this
        // test.
        if (o.supersample < 1 || o.supersample > 4) {
            error = "options.supersample " + opts.at("supersample").dump() + " is not 1 to 4";
            return false;
        }
        // The reduced show draws other pixels, so verify must draw it too.
        o.reducedFlashing = opts.at("reducedFlashing").get<bool>();
        // The line is drawn into the pixels; a manifest from before --hud
        // has none.
        o.hud = opts.contains("hud") && opts.at("hud").get<bool>();
        const std::string aspect = opts.at("aspect").get<std::string>();
        // Stays -1 for a text that is not in kAspects, which the range check below refuses.
        o.aspectIndex = -1;
        for (int i = 0; i < 3; ++i)
            if (aspect == kAspects[i])
                o.aspectIndex = i;
        if (o.command == Command::Frame) {
            o.atSeconds = opts.at("at").get<double>();
        } else {
            o.fromSeconds = opts.at("from").get<double>();
            if (!opts.at("to").is_null())
                o.toSeconds = opts.at("to").get<double>();
        }
        if (opts.contains("chunk")) {
            o.chunkIndex = opts.at("chunk").at("index").get<int>();
            o.chunkCount = opts.at("chunk").at("count").get<int>();
            // Parts count from 1, so 1/4 and 4/4 pass while 0/4 and 5/4 are refused.
            if (o.chunkCount < 1 || o.chunkIndex < 1 || o.chunkIndex > o.chunkCount) {
                error = "options.chunk is not a part I/K with 1 <= I <= K";
                return false;
            }
        }
        if (o.command == Command::Video) {
            const std::string container = opts.at("container").get<std::string>();
            o.container = container == "mkv" ? Container::Mkv : container == "webm" ? Container::Webm : Container::Mp4;
            o.lossless = opts.at("lossless").get<bool>();
        }
        // num below den is a rate under one frame a second: 1/2 is refused, 30000/1001 passes. The
        // size limit caps a frame at 16384 * 16384 * 4 bytes, which is 1 GiB as RGBA.
        if (o.width < 1 || o.height < 1 || o.width > 16384 || o.height > 16384 || o.rate.num < 1 || o.rate.den < 1 ||
            o.rate.num < o.rate.den || o.aspectIndex < 0 || o.fromSeconds < 0 || o.atSeconds < 0) {
            error = "the manifest's options are out of range";
            return false;
        }
        // Derived from the exact fraction, since the file stores only num and den.
        o.fps = o.rate.rounded();
        r.frameCount = doc.at("frameCount").get<std::int64_t>();
        r.frameSha256 = doc.at("frameSha256").get<std::vector<std::string>>();
        // Catches a digest list that was cut short or added to, so later code can take one digest
        // for each counted frame.
        if (r.frameCount != static_cast<std::int64_t>(r.frameSha256.size())) {
            error = "frameCount is " + std::to_string(r.frameCount) + " but the manifest holds " +
                    std::to_string(r.frameSha256.size()) + " frame digests";
            return false;
        }
        // The index is given in the message because a long capture lists thousands of digests.
        for (std::size_t i = 0; i < r.frameSha256.size(); ++i)
            if (!isHexDigest(r.frameSha256[i])) {
                error = "frameSha256[" + std::to_string(i) + "] is not a SHA-256 digest";
                return false;
            }
        m = std::move(r);
        return true;
    } catch (const json::exception& e) {
        // at() throws for a missing key and get() for a wrong type; both derive from
        // json::exception, and what() names the trouble.
        error = std::string("a field is missing or of the wrong type: ") + e.what();
        return false;
    }
}

} // namespace capture
