// gl_support.h: what the render GL tests share: a hidden engine window on
// Mesa with a directory archive of our own, the log and the boxes captured,
// a replaceable driver (an extension string lacking names, a lookup that
// answers null or a stub for one name), and pixel read-back.
#pragma once

#include "platform/platform.h"
#include "render/gl_startup.h"
#include "render/render_targets.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace rendertest {

// Raymarch-like fragment programs that compile cleanly, one per file name.
std::map<std::string, std::string> goodScenePrograms();

// Writes the files into a fresh directory of this process under
// $M3917_TEST_TMP (removed at exit; no files: one shared empty directory) and
// starts the engine in driven mode on it with a 64 x 48 hidden window. Once
// per process; later calls do nothing. The log and boxes go to the captures
// below.
void startEngine(const std::string& archiveName, const std::map<std::string, std::string>& files);
// The same on an existing directory, left as it is.
void startEngineOn(const std::string& directory);

// Everything logged since the last take().
std::string takeLog();

struct Box {
    std::string text;
    std::string caption;
    platform::BoxIcon icon;
};
std::vector<Box> takeBoxes();

// For death tests: log and boxes go to standard error, boxes as
// "BOX <caption> <icon>\n<text>\nEND BOX\n", so the parent can match them.
void sendLogAndBoxesToStderr();
std::string boxAsPrinted(const std::string& text, const std::string& caption, platform::BoxIcon icon);

// The replaceable driver. Every field applies to the next init.
struct FakeDriver {
    std::vector<std::string> removedExtensions; // every name holding one of these is dropped
    std::vector<std::string> addedExtensions;
    std::string nullName;         // the lookup answers null for this name
    GLenum framebufferStatus = 0; // non-zero: glCheckFramebufferStatusEXT answers it
    bool printLookups = false;    // "lookup <name>" lines on standard error
};
void installFakeDriver(const FakeDriver& fake);
// Back to the real driver.
void restoreDriver();
// Names looked up through the fake since it was installed, in order.
std::vector<std::string> lookedUp();

// The screen size for the next init, then init on `targets`.
GlStartup initTargets(RenderTargets& targets, int width, int height);
// release() plus the textures it leaves, so tests do not pile up GL memory.
void destroyTargets(RenderTargets& targets);

struct Rgba {
    unsigned char r, g, b, a;
    bool operator==(const Rgba&) const = default;
};
// Reads the bound framebuffer's colour, bottom row first.
std::vector<Rgba> readPixels(int width, int height);
// A rectangle or 2D texture's level 0 as tightly packed bytes.
std::vector<unsigned char> readTexture(GLenum target, GLuint texture, GLenum format, int bytesPerPixel);
GLint textureLevelParameter(GLenum target, GLuint texture, GLenum parameter);

// A texture of the given texels (RGBA, bottom row first), nearest filtering.
GLuint makeTexture(GLenum target, int width, int height, const std::vector<Rgba>& texels, GLint wrap);

// The GL tests' fixture. Before each test: the engine started (once per
// process) on `files`, the log and boxes emptied. After it: the real driver
// back, `targets` destroyed (release() and its textures), the log emptied.
class EngineTest : public ::testing::Test {
protected:
    EngineTest() : EngineTest("render-gl", goodScenePrograms()) {}
    EngineTest(std::string archiveName, std::map<std::string, std::string> files);
    void SetUp() override;
    void TearDown() override;

    RenderTargets targets;

private:
    std::string archiveName_;
    std::map<std::string, std::string> files_;
};

// The shader tests' fixture: EngineTest with 8 x 8 targets and no registry
// before each test (the log and boxes of the set-up emptied), the registry
// released after it.
class ShaderRegistryTest : public EngineTest {
protected:
    using EngineTest::EngineTest;
    void SetUp() override;
    void TearDown() override;
};

} // namespace rendertest
