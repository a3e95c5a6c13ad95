/*
 * Runs the real engine for the render tests and catches what it puts out: log text and message
 * boxes go to buffers that a test takes and empties, or to stderr in death-test children. Between
 * the engine and the real GL driver sits a replaceable one that edits the extension string,
 * records lookups and can fake a null function or a framebuffer status. All of this is
 * process-wide state, so the fixtures clear it around each test. A fake driver has to be installed
 * before initTargets, which does the lookups.
 */
#include "gl_support.h"

#include "content/scene_programs.h"
#include "engine/archive.h"
#include "engine/driven.h"
#include "engine/log.h"
#include "engine/lumarack.h"
#include "render/gl_extensions.h"
#include "render/screen_size.h"
#include "render/shader_manager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <utility>

namespace rendertest {

namespace {

std::string g_log;
std::vector<Box> g_boxes;
// Never reset: the engine starts once per process, and later calls to startEngine or startEngineOn
// return at once, whatever archive they name.
bool g_started = false;
// Global because an atexit handler takes no arguments. It is constructed before the handler is
// registered, so it is still alive when the handler runs.
std::filesystem::path g_archiveDir;

void removeArchive()
{
    // With an error code, a failed removal is ignored instead of throwing during exit, which would
    // end the process abnormally.
    std::error_code ignored;
    std::filesystem::remove_all(g_archiveDir, ignored);
}

FakeDriver g_fake;
// Owns the characters that fakeExtensionString hands out, so a pointer from it lasts only until
// the next installFakeDriver.
std::string g_fakeExtensions;
std::vector<std::string> g_lookedUp;

void captureLog(const char* text, void*)
{
    g_log += text;
}

void captureBox(const char* text, const char* caption, platform::BoxIcon icon, void*)
{
    g_boxes.push_back({text, caption, icon});
}

void logToStderr(const char* text, void*)
{
    std::fputs(text, stderr);
    // Flushed at once, because the process may end right after a message without flushing its
    // streams.
    std::fflush(stderr);
}

const char* iconName(platform::BoxIcon icon)
{
    switch (icon) {
    case platform::BoxIcon::None: return "none";
    case platform::BoxIcon::Information: return "information";
    case platform::BoxIcon::Warning: return "warning";
    case platform::BoxIcon::Error: return "error";
    }
    // Reached only for a value outside the enumeration.
    return "?";
}

void boxToStderr(const char* text, const char* caption, platform::BoxIcon icon, void*)
{
    std::fputs(boxAsPrinted(text, caption, icon).c_str(), stderr);
    std::fflush(stderr);
}

const char* fakeExtensionString()
{
    return g_fakeExtensions.c_str();
}

// Reads g_fake when called, not when looked up, so it reports the status of the fake installed at
// that moment.
GLenum stubFramebufferStatus(GLenum)
{
    return g_fake.framebufferStatus;
}

// The name is recorded and printed before any answer is chosen, so a lookup that returns null is
// still seen by the tests. A framebufferStatus of 0 means the real status function is used.
void* fakeLookup(const char* name)
{
    g_lookedUp.push_back(name);
    if (g_fake.printLookups)
        std::fprintf(stderr, "lookup %s\n", name);
    if (name == g_fake.nullName)
        return nullptr;
    if (g_fake.framebufferStatus != 0 && std::string(name) == "glCheckFramebufferStatusEXT")
        return reinterpret_cast<void*>(&stubFramebufferStatus);
    return realGlDriver().lookup(name);
}

std::string testDirectory()
{
    const char* base = std::getenv("M3917_TEST_TMP");
    return base != nullptr ? base : std::filesystem::temp_directory_path().string();
}

} // namespace

// Makes one small valid program for each scene program, keyed by its file name. The counter goes
// into the source as a factor, 1.0 for the first and 2.0 for the second, so no two sources are
// equal. The texture is sampled but multiplied by 0.0, so tex0 is used without affecting the
// colour.
std::map<std::string, std::string> goodScenePrograms()
{
    std::map<std::string, std::string> files;
    int n = 1;
    for (const content::SceneProgram& program : content::kScenePrograms) {
        const char* name = program.file;
        std::ostringstream source;
        source << "uniform float time;\n"
                  "uniform sampler2D tex0;\n"
                  "void main()\n"
                  "{\n"
                  "    vec2 p = gl_TexCoord[0].st * "
               << n
               << ".0;\n"
                  "    float d = length(p - vec2(0.5)) - 0.25 * sin(time);\n"
                  "    gl_FragColor = vec4(gl_Color.rgb * step(d, 0.0), 1.0) + texture2D(tex0, p) * "
                  "0.0;\n"
                  "}\n";
        files[name] = source.str();
        ++n;
    }
    return files;
}

void startEngine(const std::string& archiveName, const std::map<std::string, std::string>& files)
{
    if (g_started)
        return;
    // CTest runs many of these processes at once. Archives with files get a
    // directory of their own, removed at exit; an empty one is shared and
    // never removed, so death-test children (which end with _exit) leave
    // nothing behind.
    std::filesystem::path dir = std::filesystem::path(testDirectory()) / archiveName;
    if (!files.empty()) {
        dir += "-" + std::to_string(getpid());
        // A process id can come round again, so files left by an earlier process of the same id
        // are cleared first.
        std::filesystem::remove_all(dir);
        g_archiveDir = dir;
        std::atexit(removeArchive);
    }
    std::filesystem::create_directories(dir);
    for (const auto& [name, text] : files)
        std::ofstream(dir / name, std::ios::binary) << text;
    // The engine refuses data without a single file, so the archive that has
    // none of the show's files still holds one that is not the show's.
    if (files.empty() && !std::filesystem::exists(dir / "unused.txt"))
        std::ofstream(dir / "unused.txt") << "not a file of the show\n";
    startEngineOn(dir.string());
}

void startEngineOn(const std::string& directory)
{
    if (g_started)
        return;
    // The sinks go in before lrkInitEx so that its start-up messages are captured; the takeLog at
    // the end then drops them, and a test's log begins empty.
    lumarack::setLogSink(captureLog, nullptr);
    platform::setMessageBoxSink(captureBox, nullptr);
    lumarack::enableDrivenMode();
    lumarack::setArchiveOverride(directory.c_str());
    lrkInitEx(64, 48, 32, false, false, false, false, 0, 0, "data.pak", 60);
    g_started = true;
    takeLog();
}

std::string takeLog()
{
    // Swapping with an empty string returns the text and clears the buffer in one step, so each
    // message is handed out once.
    std::string log;
    log.swap(g_log);
    return log;
}

std::vector<Box> takeBoxes()
{
    std::vector<Box> boxes;
    boxes.swap(g_boxes);
    return boxes;
}

// Replaces the capturing sinks, so takeLog and takeBoxes get nothing new afterwards. Call it after
// the engine has started, since startEngineOn would set the capturing sinks again.
void sendLogAndBoxesToStderr()
{
    lumarack::setLogSink(logToStderr, nullptr);
    platform::setMessageBoxSink(boxToStderr, nullptr);
}

std::string boxAsPrinted(const std::string& text, const std::string& caption, platform::BoxIcon icon)
{
    return "BOX " + caption + " " + iconName(icon) + "\n" + text + "\nEND BOX\n";
}

void installFakeDriver(const FakeDriver& fake)
{
    g_fake = fake;
    g_lookedUp.clear();

    std::istringstream real(realGlDriver().extensionString());
    g_fakeExtensions.clear();
    std::string name;
    while (real >> name) {
        bool removed = false;
        // One matching part is enough to drop a name, and a part may match anywhere in it:
        // "multitexture" drops GL_ARB_multitexture.
        for (const std::string& part : fake.removedExtensions)
            removed = removed || name.find(part) != std::string::npos;
        if (!removed)
            g_fakeExtensions += name + " ";
    }
    for (const std::string& added : fake.addedExtensions)
        g_fakeExtensions += added + " ";

    // Slots already filled keep their functions; the fake shows only in lookups made from now on,
    // such as those of the next startGl.
    setGlDriver({fakeExtensionString, fakeLookup});
}

void restoreDriver()
{
    setGlDriver(realGlDriver());
    g_fake = {};
}

std::vector<std::string> lookedUp()
{
    return g_lookedUp;
}

// The order is fixed: RenderTargets::init ends the process if startGl has not run, and the screen
// size has to be set before the targets are made.
GlStartup initTargets(RenderTargets& targets, int width, int height)
{
    setScreenSize(width, height);
    const GlStartup found = startGl();
    targets.init();
    return found;
}

// The textures are deleted here in addition to release. TearDown also calls this when a test made
// no targets; glDeleteTextures ignores names that are 0.
void destroyTargets(RenderTargets& targets)
{
    targets.release();
    glDeleteTextures(1, &targets.screenTexture);
    glDeleteTextures(1, &targets.smallScreenTexture);
    glDeleteTextures(kNoiseTextureCount, targets.noiseTextures);
}

std::vector<Rgba> readPixels(int width, int height)
{
    // Rows come bottom first, as glReadPixels gives them, so pixel (x, y) counted from the lower
    // left is at y * width + x.
    std::vector<Rgba> pixels(static_cast<std::size_t>(width) * height);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// Leaves the texture bound, which readTexture relies on for its glGetTexImage. The result stays -1
// if GL rejects the query.
GLint textureLevelParameter(GLenum target, GLuint texture, GLenum parameter)
{
    GLint value = -1;
    glBindTexture(target, texture);
    glGetTexLevelParameteriv(target, 0, parameter, &value);
    return value;
}

std::vector<unsigned char> readTexture(GLenum target, GLuint texture, GLenum format, int bytesPerPixel)
{
    const GLint width = textureLevelParameter(target, texture, GL_TEXTURE_WIDTH);
    const GLint height = textureLevelParameter(target, texture, GL_TEXTURE_HEIGHT);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(width) * height * bytesPerPixel);
    // Rows must be packed without padding to fit the buffer: at 3 bytes per pixel and width 5 a
    // row is 15 bytes, but the default alignment of 4 would write each following row 16 bytes on
    // and run past the end.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(target, 0, format, GL_UNSIGNED_BYTE, bytes.data());
    return bytes;
}

GLuint makeTexture(GLenum target, int width, int height, const std::vector<Rgba>& texels, GLint wrap)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(target, texture);
    // GL's default minifying filter expects mipmaps, and with only level 0 filled the texture
    // would be incomplete and not sample properly. Nearest filtering also returns the texels
    // unblended.
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(target, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, wrap);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(target, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    return texture;
}

EngineTest::EngineTest(std::string archiveName, std::map<std::string, std::string> files)
    : archiveName_(std::move(archiveName)), files_(std::move(files))
{}

void EngineTest::SetUp()
{
    startEngine(archiveName_, files_);
    // Drops whatever an earlier test in the same process left behind.
    takeLog();
    takeBoxes();
}

void EngineTest::TearDown()
{
    // The real driver goes back first, so a fake never outlasts its test. The log is emptied last
    // to take in anything written while the targets are destroyed.
    restoreDriver();
    destroyTargets(targets);
    takeLog();
}

void ShaderRegistryTest::SetUp()
{
    EngineTest::SetUp();
    initTargets(targets, 8, 8);
    // Removes a registry that may be left over, so each test starts without one; the messages of
    // these steps are then discarded.
    ShaderManager::release();
    takeLog();
    takeBoxes();
}

void ShaderRegistryTest::TearDown()
{
    // The registry goes before the base class destroys the targets, the reverse of the order in
    // which they are made.
    ShaderManager::release();
    EngineTest::TearDown();
}

} // namespace rendertest
