// The engine on a real GL context (Mesa under Xvfb) in driven mode: archive
// lookup, images read back as textures, texts, missing and broken files, the
// letterboxed viewport and projections read back as pixels, keys and quit
// through the platform's message queue.
#include "engine/archive.h"
#include "engine/capture_access.h"
#include "engine/driven.h"
#include "engine/letterbox.h"
#include "engine_test_support.h"
#include "host/lumarack.h"
#include "platform/platform.h"

#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using namespace enginetest;
namespace fs = std::filesystem;

namespace {

// Runs the engine on a real GL context and judges it by what can be read back: pixels, texels, GL
// state, the log and queued messages. A test writes its own assets into dir_, opens the engine on
// them with openOn, acts through the lrk functions and compares. The derived fixtures add archive
// building, window sizes as parameters and a drained event queue. The working directory, the
// archive override and the running engine are state of the whole process, so TearDown puts them
// back after each test.
class EngineGl : public ::testing::Test {
protected:
    void SetUp() override
    {
        lumarack::enableDrivenMode();
        savedCwd_ = fs::current_path();
    }
    void TearDown() override
    {
        // Also reached when the test has already shut down or never opened the engine, so
        // lrkShutDown must accept both.
        lrkShutDown();
        lumarack::setArchiveOverride(nullptr);
        // Leaves the scratch directory before dir_ is destroyed, since the fixture's members
        // outlive TearDown.
        fs::current_path(savedCwd_);
    }
    // Opens the engine on `archive` through the override (a ZIP or a directory).
    static void openOn(const std::string& archive, int w = 320, int h = 240, int aspect = -1)
    {
        lumarack::setArchiveOverride(archive.c_str());
        // A failed ASSERT returns from this helper alone; the test body that called it goes on
        // running.
        ASSERT_TRUE(lrkInitEx(w, h, 32, false, true, false, false, 0, aspect, "data.pak", 60));
        ASSERT_NE(lrkGetHWND(), nullptr);
    }
    // GL counts y from the bottom of the window, so row 0 of the result is the lowest row.
    static std::vector<unsigned char> readPixels(int x, int y, int w, int h)
    {
        // Four bytes per pixel; the cast comes first so that the product is computed as size_t and
        // not as int.
        std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * h * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
    // The size must be that of the texture's level 0: glGetTexImage writes the whole level
    // whatever w and h say, so a smaller size would overrun the buffer.
    static std::vector<unsigned char> texels(unsigned int id, int w, int h)
    {
        std::vector<unsigned char> out(static_cast<std::size_t>(w) * h * 4);
        glBindTexture(GL_TEXTURE_2D, id);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        // Leaves no texture bound on this unit, so a caller that wants to query one has to bind it
        // again.
        glBindTexture(GL_TEXTURE_2D, 0);
        return out;
    }

    ScratchDir dir_;

private:
    fs::path savedCwd_;
};

// --- archive lookup --------------------------------------------------------

class EngineArchiveLookup : public EngineGl {
protected:
    // A ZIP holding where.txt = `where`.
    void makeArchive(const std::string& zipPath, const std::string& where)
    {
        // The directory is named after the word, so two archives built in one test do not share a
        // source tree.
        const std::string src = dir_.file("src-" + where);
        writeFile(src + "/where.txt", where);
        makeZip(src, zipPath);
    }
    static std::string executableDir() { return fs::read_symlink("/proc/self/exe").parent_path().string(); }
    // The process id keeps test processes running side by side from overwriting each other's file
    // in the executable's directory.
    static std::string uniqueName() { return "lookup-" + std::to_string(getpid()) + ".pak"; }
    static std::string textOf(const char* name)
    {
        const char* text = lrkGetText(name);
        return text != nullptr ? text : "(null)";
    }
};

TEST_F(EngineArchiveLookup, BesideTheExecutableComesBeforeTheWorkingDirectory)
{
    const std::string name = uniqueName();
    const std::string beside = executableDir() + "/" + name;
    makeArchive(beside, "beside");
    makeArchive(dir_.file(name), "cwd");
    fs::current_path(dir_.path());
    // The result is kept and asserted later, so that the archive beside the executable is deleted
    // even when the init fails.
    const bool opened = lrkInitEx(320, 240, 32, false, true, false, false, 0, 0, name.c_str(), 60);
    const std::string where = textOf("where.txt");
    fs::remove(beside);
    ASSERT_TRUE(opened);
    EXPECT_EQ(where, "beside");
}

TEST_F(EngineArchiveLookup, TheWorkingDirectoryWhenNothingIsBesideTheExecutable)
{
    const std::string name = uniqueName();
    // Proves the precondition: with a file there, the working directory would not be reached.
    ASSERT_FALSE(fs::exists(executableDir() + "/" + name));
    makeArchive(dir_.file(name), "cwd");
    fs::current_path(dir_.path());
    ASSERT_TRUE(lrkInitEx(320, 240, 32, false, true, false, false, 0, 0, name.c_str(), 60));
    EXPECT_EQ(textOf("where.txt"), "cwd");
}

TEST_F(EngineArchiveLookup, TheOverrideReplacesTheLookupAndADirectoryWorks)
{
    const std::string name = uniqueName();
    makeArchive(dir_.file(name), "cwd");
    writeFile(dir_.file("plain/where.txt"), "directory");
    fs::current_path(dir_.path());
    openOn(dir_.file("plain"));
    EXPECT_EQ(textOf("where.txt"), "directory");
}

TEST_F(EngineArchiveLookup, ShutDownClosesTheArchiveAndANewInitOpensAnother)
{
    makeArchive(dir_.file("one.pak"), "one");
    makeArchive(dir_.file("two.pak"), "two");
    openOn(dir_.file("one.pak"));
    // The raw pointer is kept, not a copy, because the test is about whether that memory survives
    // lrkShutDown.
    const char* first = lrkGetText("where.txt");
    ASSERT_NE(first, nullptr);
    lrkShutDown();
    EXPECT_STREQ(first, "one") << "texts stay valid after shutdown";
    openOn(dir_.file("two.pak"));
    EXPECT_EQ(textOf("where.txt"), "two");
}

// --- start-up and shutdown order --------------------------------------------

// A second lrkInitEx while the engine runs changes nothing; after lrkShutDown
// every module starts afresh on the next lrkInitEx: a new window of the new
// size, the new archive's images, the key table empty and the volume full.
TEST_F(EngineGl, InitWhileRunningIsRefusedAndAfterShutDownEveryModuleStartsAfresh)
{
    const Image blueImage = solidBands(2, 2, {{0, 0, 255, 255}});
    // Both archives hold the same name in different colours, so the texels show whether the second
    // init still serves the first archive's image.
    writePng(dir_.file("one/picture.png"), solidBands(2, 2, {{255, 0, 0, 255}}));
    writePng(dir_.file("two/picture.png"), blueImage);
    openOn(dir_.file("one"), 320, 240);
    void* const firstWindow = lrkGetHWND();
    {
        LogCapture log;
        // The refused call still answers true, as the engine is running; the unchanged window
        // handle and the log line show that the 640 x 480 request was dropped.
        EXPECT_TRUE(lrkInitEx(640, 480, 32, false, true, false, false, 0, -1, "data.pak", 60));
        EXPECT_EQ(lrkGetHWND(), firstWindow);
        EXPECT_EQ(log.count("already running"), 1) << log.all();
    }
    lrkUploadTextures();
    QUILLBAR_LUMARACK::Texture* const red = lrkGetTexture("picture.png");
    ASSERT_NE(red->getID(), 0u);
    // The volume and the held key are set away from their starting values so that the checks after
    // shutdown can see them reset.
    lrkSetVolume(0.25f);
    lumarack::injectKey(LRK_KEY_SPACE, true);
    ASSERT_TRUE(lrkGetKey(LRK_KEY_SPACE));

    lrkShutDown();
    EXPECT_EQ(lrkGetHWND(), nullptr);
    EXPECT_FALSE(lrkGetKey(LRK_KEY_SPACE));
    EXPECT_EQ(lumarack::musicVolume(), 1.0f);

    openOn(dir_.file("two"), 200, 100);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // With aspect -1 the viewport is the whole window, so 200 x 100 here proves the new size was
    // taken and not the old 320 x 240.
    EXPECT_EQ(viewport[2], 200);
    EXPECT_EQ(viewport[3], 100);
    lrkUploadTextures();
    QUILLBAR_LUMARACK::Texture* const blue = lrkGetTexture("picture.png");
    ASSERT_NE(blue->getID(), 0u);
    EXPECT_NE(blue, red) << "the old texture object stays with its holder";
    // The pointer obtained before shutdown is read again on purpose: a Texture object has to
    // outlive the engine run that made it.
    EXPECT_EQ(red->width(), 2) << "and stays valid";
    EXPECT_EQ(texels(blue->getID(), 2, 2), blueImage.rgba);
}

// --- texts -----------------------------------------------------------------

TEST_F(EngineGl, TextIsWholeNulTerminatedAndTheSamePointerEachTime)
{
    std::string source = "void main(void) { gl_FragColor = vec4(1.0); }\n";
    source += std::string(5000, ' ');   // not a size that happens to be padded
    writeFile(dir_.file("src/raymarch.glsl"), source);
    makeZip(dir_.file("src"), dir_.file("data.pak"));
    openOn(dir_.file("data.pak"));
    const char* text = lrkGetText("raymarch.glsl");
    ASSERT_NE(text, nullptr);
    // strlen stops at the first NUL, so an equal length shows that the terminator is there and
    // sits right after the last byte.
    EXPECT_EQ(std::strlen(text), source.size());
    EXPECT_EQ(std::string(text), source);
    // Equal addresses, not just equal contents: a repeated request must not hand out a new buffer.
    EXPECT_EQ(lrkGetText("raymarch.glsl"), text);
}

TEST_F(EngineGl, MissingTextIsNullAndLoggedOncePerName)
{
    writeFile(dir_.file("src/raymarch.glsl"), "x");
    makeZip(dir_.file("src"), dir_.file("data.pak"));
    openOn(dir_.file("data.pak"));
    // The capture starts after the engine is open, so start-up messages do not enter the counts.
    LogCapture log;
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_EQ(lrkGetText("raymarch9.glsl"), nullptr);
        EXPECT_EQ(lrkGetText("other.glsl"), nullptr);
    }
    EXPECT_EQ(log.count("\"raymarch9.glsl\""), 1) << log.all();
    EXPECT_EQ(log.count("\"other.glsl\""), 1) << log.all();
    // Six requests for two names leave two messages, which also rules out a message of another
    // kind.
    EXPECT_EQ(log.messages().size(), 2u);
}

// --- images ----------------------------------------------------------------

TEST_F(EngineGl, PngWithAlphaReadsBackExactlyTopRowFirst)
{
    Image image;
    image.width = 4;
    image.height = 3;
    // The pixels differ from one another, so a flipped row or swapped channel shows. The largest
    // values still fit a byte: for i = 11, red is 220 and alpha 253. Pixel 0 is green 255 with
    // alpha 0, which would come back as 0 if the loader multiplied colour by alpha.
    for (int i = 0; i < 12; ++i) {
        const unsigned char v = static_cast<unsigned char>(i * 20);
        image.rgba.insert(image.rgba.end(), {v, static_cast<unsigned char>(255 - v), static_cast<unsigned char>(i),
                                             static_cast<unsigned char>(i * 23)});
    }
    writePng(dir_.file("src/flare.png"), image);
    writePng(dir_.file("src/sub/nested.png"), image);
    makeZip(dir_.file("src"), dir_.file("data.pak"));
    openOn(dir_.file("data.pak"));
    lrkUploadTextures();

    QUILLBAR_LUMARACK::Texture* texture = lrkGetTexture("flare.png");
    ASSERT_NE(texture->getID(), 0u);
    EXPECT_EQ(texture->width(), 4);
    EXPECT_EQ(texture->height(), 3);
    // The image's rows start at the top and texels returns them in upload order, so equality means
    // the top row was uploaded first.
    EXPECT_EQ(texels(texture->getID(), 4, 3), image.rgba);
    EXPECT_EQ(texels(lrkGetTexture("sub/nested.png")->getID(), 4, 3), image.rgba) << "subdirectories are uploaded";

    // texels leaves texture 0 bound, so the texture is bound again before its parameters are
    // queried.
    glBindTexture(GL_TEXTURE_2D, texture->getID());
    GLint format = 0, wrapS = 0, wrapT = 0, minFilter = 0, magFilter = 0, level1Width = 0, level2Width = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &level1Width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 2, GL_TEXTURE_WIDTH, &level2Width);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(format, GL_RGBA8);
    EXPECT_EQ(wrapS, GL_REPEAT);
    EXPECT_EQ(wrapT, GL_REPEAT);
    EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(magFilter, GL_LINEAR);
    // Each level halves the width, rounding down: 4 gives 2 at level 1 and 1 at level 2. A texture
    // without mipmaps would report 0.
    EXPECT_EQ(level1Width, 2) << "mipmaps are built";
    EXPECT_EQ(level2Width, 1);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(EngineGl, JpegReadsBackOpaqueWithItsColoursInPlace)
{
    const std::vector<std::vector<unsigned char>> bands = {
        {230, 30, 20, 255}, {20, 200, 40, 255}, {30, 40, 220, 255}, {250, 250, 250, 255}};
    const Image image = solidBands(32, 64, bands);
    writeJpeg(dir_.file("src/bg.jpg"), image, 95);
    makeZip(dir_.file("src"), dir_.file("data.pak"));
    openOn(dir_.file("data.pak"));
    lrkUploadTextures();

    QUILLBAR_LUMARACK::Texture* texture = lrkGetTexture("bg.jpg");
    ASSERT_EQ(texture->width(), 32);
    ASSERT_EQ(texture->height(), 64);
    const std::vector<unsigned char> got = texels(texture->getID(), 32, 64);
    // Sample the middle of each band, away from the JPEG's ringing at edges.
    for (std::size_t band = 0; band < bands.size(); ++band) {
        // Four bands over 64 rows are 16 rows each, so band 1 covers rows 16 to 31 and is sampled
        // at row 24.
        const int y = static_cast<int>(band) * 16 + 8;
        const unsigned char* px = &got[(static_cast<std::size_t>(y) * 32 + 16) * 4];
        // JPEG is lossy, so a colour may be off by up to 12; alpha is not stored in the file and
        // must be exactly 255.
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(px[c], bands[band][static_cast<std::size_t>(c)], 12) << "band " << band << " channel " << c;
        EXPECT_EQ(px[3], 255);
    }
}

TEST_F(EngineGl, BrokenImagesAreLoggedOnceAndReadAsWhiteWhileTheRestLoad)
{
    // The PNG signature is correct and what follows is not, so the failure has to be found while
    // decoding and not by looking at the first bytes.
    writeFile(dir_.file("src/broken.png"), "\x89PNG\r\n\x1a\nthis is not really a png");
    writeFile(dir_.file("src/empty.jpg"), "");
    writePng(dir_.file("src/fg.png"), solidBands(2, 2, {{1, 2, 3, 4}}));
    writeFile(dir_.file("src/notes.txt"), "not an image");
    makeZip(dir_.file("src"), dir_.file("data.pak"));
    openOn(dir_.file("data.pak"));
    LogCapture log;
    lrkUploadTextures();
    EXPECT_EQ(log.count("\"broken.png\""), 1) << log.all();
    EXPECT_EQ(log.count("\"empty.jpg\""), 1) << log.all();
    // Two messages for four files: the text file is passed over silently and the good image gives
    // no complaint.
    EXPECT_EQ(log.messages().size(), 2u) << log.all();

    for (int frame = 0; frame < 3; ++frame)
        for (const char* name : {"broken.png", "empty.jpg"}) {
            QUILLBAR_LUMARACK::Texture* texture = lrkGetTexture(name);
            ASSERT_NE(texture->getID(), 0u);
            EXPECT_EQ(texture->width(), 1);
            EXPECT_EQ(texels(texture->getID(), 1, 1), (std::vector<unsigned char>{255, 255, 255, 255}));
        }
    EXPECT_EQ(log.messages().size(), 2u) << "a broken image is not logged again when asked for";
    EXPECT_EQ(texels(lrkGetTexture("fg.png")->getID(), 2, 2), solidBands(2, 2, {{1, 2, 3, 4}}).rgba);
}

TEST_F(EngineGl, MissingImageIsOneOpaqueWhiteTexelLoggedOncePerName)
{
    writePng(dir_.file("src/fg.png"), solidBands(2, 2, {{1, 2, 3, 4}}));
    makeZip(dir_.file("src"), dir_.file("data.pak"));
    openOn(dir_.file("data.pak"));
    lrkUploadTextures();
    LogCapture log;
    for (int frame = 0; frame < 5; ++frame) {
        QUILLBAR_LUMARACK::Texture* texture = lrkGetTexture("plasma.jpg");
        ASSERT_NE(texture->getID(), 0u);
        EXPECT_EQ(texels(texture->getID(), 1, 1), (std::vector<unsigned char>{255, 255, 255, 255}));
        // A second missing name in the same loop shows that the log remembers names separately and
        // does not stop after its first message.
        lrkGetTexture("grid.jpg");
    }
    EXPECT_EQ(log.count("\"plasma.jpg\""), 1) << log.all();
    EXPECT_EQ(log.count("\"grid.jpg\""), 1) << log.all();
    EXPECT_EQ(log.messages().size(), 2u);
}

TEST_F(EngineGl, DamagedEntryInsideAValidZipReadsAsMissing)
{
    // The ZIP's directory is intact but the first entry's bytes are not (its
    // checksum no longer matches): that entry cannot be read and must behave
    // like a missing file, while the other one still reads.
    writeFile(dir_.file("src/a.txt"), "first");
    writeFile(dir_.file("src/b.txt"), "second");
    makeZip(dir_.file("src"), dir_.file("data.pak"));
    std::string zip = readFile(dir_.file("data.pak"));
    const std::size_t stored = zip.find("first");
    // The search for the plain word works because the entry is not compressed; otherwise there
    // would be nothing to find and the damage could not be placed.
    ASSERT_NE(stored, std::string::npos) << "the entry is stored as it is";
    // The replacement has the same five bytes in length, so the offsets and sizes in the ZIP's
    // directory stay right and the checksum alone fails.
    zip.replace(stored, 5, "FIRST");
    writeFile(dir_.file("data.pak"), zip);
    openOn(dir_.file("data.pak"));
    LogCapture log;
    int readable = 0;
    for (const char* name : {"a.txt", "b.txt"})
        readable += lrkGetText(name) != nullptr ? 1 : 0;
    EXPECT_EQ(readable, 1) << log.all();
    EXPECT_EQ(log.messages().size(), 1u) << log.all();
}

// --- the context and the window ---------------------------------------------

TEST_F(EngineGl, CompatibilityContextOnAHiddenWindowOfAnySizeReadsBackWhatWasDrawn)
{
    writeFile(dir_.file("src/x.txt"), "x");
    // Larger than the 1920 x 1080 screen of the test server.
    openOn(dir_.file("src"), 2200, 1300);
    EXPECT_NE(SDL_GetWindowFlags(static_cast<SDL_Window*>(lrkGetHWND())) & SDL_WINDOW_HIDDEN, 0u);
    // The device context and the window are the same handle here, which is why swapBuffers can be
    // given lrkGetHDC().
    EXPECT_EQ(lrkGetHDC(), lrkGetHWND());
    // In a core profile this query is an error and returns null, so a non-null string shows that
    // the old fixed-function calls are available.
    EXPECT_NE(glGetString(GL_EXTENSIONS), nullptr) << "needs a compatibility context";
    GLint profile = 0;
    glGetIntegerv(0x9126 /* GL_CONTEXT_PROFILE_MASK */, &profile);
    EXPECT_NE(profile & 0x2 /* COMPATIBILITY */, 0);

    glViewport(0, 0, 2200, 1300);
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // Two opposite corners and the centre: the far corner, 2199, 1299, lies beyond the screen and
    // would not hold the clear colour if the framebuffer were cut to the screen.
    for (auto [x, y] : {std::pair{0, 0}, std::pair{2199, 1299}, std::pair{1100, 650}}) {
        const std::vector<unsigned char> px = readPixels(x, y, 1, 1);
        // The clear colour in bytes is 0.2 x 255 = 51, 0.4 x 255 = 102 and 0.6 x 255 = 153.
        EXPECT_EQ(px, (std::vector<unsigned char>{51, 102, 153, 255})) << x << "," << y;
    }
}

TEST_F(EngineGl, WindowTitleIsSet)
{
    writeFile(dir_.file("src/x.txt"), "x");
    openOn(dir_.file("src"));
    lrkSetWindowTitle("M3917");
    EXPECT_STREQ(SDL_GetWindowTitle(static_cast<SDL_Window*>(lrkGetHWND())), "M3917");
}

struct ViewportCase {
    // The aspect is a selector handed unchanged to lrkInitEx and letterboxViewport, not a ratio
    // itself.
    int windowW, windowH, aspect;
};

// The parameter interface is mixed in because EngineGl already derives from the plain test class.
class EngineViewport : public EngineGl, public ::testing::WithParamInterface<ViewportCase> {};

// The engine's viewport for each ratio, read back as pixels: a quad over
// (0, 0)-(1, 1) of the 2D projection fills it, the bars stay black.
TEST_P(EngineViewport, LetterboxedViewportIsWhatAFullQuadCovers)
{
    const ViewportCase c = GetParam();
    writeFile(dir_.file("src/x.txt"), "x");
    openOn(dir_.file("src"), c.windowW, c.windowH, c.aspect);
    // The expected rectangle comes from letterboxViewport, so this test shows that the engine
    // applies it; the arithmetic of the ratios is not checked here.
    const lumarack::ViewportRect want = lumarack::letterboxViewport(c.windowW, c.windowH, c.aspect);

    // A wrong viewport is set first, so the values below can come from nothing but
    // lrkResetViewport.
    glViewport(0, 0, 5, 5);
    lrkResetViewport();
    GLint vp[4] = {};
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[0], want.x);
    EXPECT_EQ(vp[1], want.y);
    EXPECT_EQ(vp[2], want.width);
    EXPECT_EQ(vp[3], want.height);

    // Framebuffer as lrkInitEx left it: black everywhere.
    glLoadIdentity();
    lrkPerspective2D(1, 1);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW) << "the modelview matrix is selected after the projection";
    // Depth testing or texturing could change or reject the white quad, and the pixel count below
    // expects exactly 255 inside.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    glVertex2f(0, 0);
    glVertex2f(1, 0);
    glVertex2f(1, 1);
    glVertex2f(0, 1);
    glEnd();

    const std::vector<unsigned char> all = readPixels(0, 0, c.windowW, c.windowH);
    // Reads the red byte, which is enough since the picture is just black and white. The index is
    // row times window width plus x, times 4 bytes.
    auto at = [&](int x, int y) { return all[(static_cast<std::size_t>(y) * c.windowW + x) * 4]; };
    int wrong = 0;
    for (int y = 0; y < c.windowH; ++y)
        for (int x = 0; x < c.windowW; ++x) {
            // The right and top edges are exclusive: a viewport at x = 0 with width 400 covers
            // pixels 0 to 399.
            const bool inside = x >= want.x && x < want.x + want.width && y >= want.y && y < want.y + want.height;
            // Mismatches are summed and reported once; an expectation per pixel could print a
            // hundred thousand failures.
            wrong += at(x, y) != (inside ? 255 : 0) ? 1 : 0;
        }
    EXPECT_EQ(wrong, 0) << "pixels off the " << want.width << "x" << want.height << " viewport at (" << want.x
                        << ", " << want.y << ")";
}

// One window is 4:3 and the other 12:5, so the same selector meets two different window shapes; -1
// is tried on the first.
INSTANTIATE_TEST_SUITE_P(Windows, EngineViewport,
    ::testing::Values(ViewportCase{400, 300, 0}, ViewportCase{400, 300, 1}, ViewportCase{400, 300, 2},
                      ViewportCase{480, 200, 0}, ViewportCase{480, 200, 1}, ViewportCase{480, 200, 2},
                      ViewportCase{400, 300, -1}));

TEST_F(EngineGl, Perspective2DMapsItsExtentOntoTheViewportAnd3DComesBack)
{
    writeFile(dir_.file("src/x.txt"), "x");
    openOn(dir_.file("src"), 200, 100, -1);
    // The extent equals the window size, so one unit is one pixel and edges can be checked to the
    // pixel.
    lrkPerspective2D(200, 100);
    // lrkPerspective2D leaves the modelview matrix selected, so this resets that one; with the
    // projection selected it would wipe the mapping just set.
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);   // the left half
    glVertex2f(0, 0);
    glVertex2f(100, 0);
    glVertex2f(100, 100);
    glVertex2f(0, 100);
    glEnd();
    // The quad ends at x = 100: the centre of pixel 99 is at 99.5 and is covered, that of pixel
    // 100 is at 100.5 and is not.
    EXPECT_EQ(readPixels(99, 50, 1, 1)[0], 255);
    EXPECT_EQ(readPixels(100, 50, 1, 1)[0], 0);

    lrkPerspective3D();
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    GLdouble projection[16] = {};
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    // GL stores matrices by column, so element 11 is the bottom row's z factor: -1 in a
    // perspective projection, 0 in an orthographic one.
    EXPECT_DOUBLE_EQ(projection[11], -1.0) << "a perspective projection";
    // Element 0 is the focal factor divided by the aspect and element 5 the factor itself, so
    // their quotient is the aspect: 200 / 100 = 2.
    EXPECT_NEAR(projection[5] / projection[0], 2.0, 1e-9) << "aspect of the viewport";
}

// --- platform services on the test's X server ----------------------------------

TEST(EnginePlatform, DisplayModesReadAs32BitsAndAKnownRate)
{
    platform::DisplayModeRecord mode;
    ASSERT_TRUE(platform::enumDisplaySettings(0, mode));
    SDL_DisplayMode sdl = {};
    ASSERT_EQ(SDL_GetDisplayMode(0, 0, &sdl), 0);
    EXPECT_EQ(mode.width, static_cast<std::uint32_t>(sdl.w));
    EXPECT_EQ(mode.height, static_cast<std::uint32_t>(sdl.h));
    // Xvfb's 24-bit screen is 4 bytes per pixel, with no known rate.
    ASSERT_EQ(SDL_BYTESPERPIXEL(sdl.format), 4);
    EXPECT_EQ(mode.bitsPerPixel, 32u);
    // SDL reports 0 for an unknown rate, and the platform layer is expected to turn that into 60.
    EXPECT_EQ(mode.refreshRate, sdl.refresh_rate == 0 ? 60u : static_cast<std::uint32_t>(sdl.refresh_rate));
    // Valid indices run from 0 to count - 1, so count itself is the first one that must be
    // refused, along with -1.
    const int count = SDL_GetNumDisplayModes(0);
    EXPECT_FALSE(platform::enumDisplaySettings(count, mode));
    EXPECT_FALSE(platform::enumDisplaySettings(-1, mode));
}

TEST_F(EngineGl, GlLookupIconAndSwapWorkOnTheEnginesWindow)
{
    writeFile(dir_.file("src/x.txt"), "x");
    openOn(dir_.file("src"));
    EXPECT_NE(platform::getGlProcAddress("glGenerateMipmap"), nullptr);
    EXPECT_EQ(platform::getGlProcAddress(nullptr), nullptr);
    // 32 x 32 pixels of four bytes; the buffer has to match the size passed to setWindowIcon.
    const std::vector<unsigned char> icon(32 * 32 * 4, 200);
    platform::setWindowIcon(lrkGetHWND(), icon.data(), 32, 32);
    platform::setWindowIcon(nullptr, icon.data(), 32, 32);   // no window: nothing happens
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    platform::swapBuffers(lrkGetHDC());
    platform::swapBuffers(nullptr);
    // GL keeps an error until it is asked for, so this one check also covers the clear and the
    // swaps before it.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// --- keys and quit through the message queue ---------------------------------

class EngineMessageQueue : public EngineGl {
protected:
    void SetUp() override
    {
        EngineGl::SetUp();
        writeFile(dir_.file("src/x.txt"), "x");
        openOn(dir_.file("src"));
        // Opening a window queues events of its own; they are taken out here so that the tests can
        // expect exactly one message per pushed event.
        drain();
    }
    static void pushKey(SDL_Keycode sym, bool down, bool repeat = false)
    {
        SDL_Event event = {};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = repeat ? 1 : 0;
        event.key.keysym.sym = sym;
        // The event carries the engine window's id, as a real key press in that window would.
        event.key.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(lrkGetHWND()));
        // SDL_PushEvent answers 1 when the event was queued, 0 when a filter dropped it and a
        // negative number on error.
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }
    // Takes and dispatches everything waiting, as the host's loop does;
    // answers the key and quit messages seen.
    static std::vector<platform::Message> drain()
    {
        std::vector<platform::Message> seen;
        platform::Message message;
        while (platform::peekMessage(message)) {
            // Other messages are left out of the answer but are still translated and dispatched
            // below.
            if (message.kind != platform::kOther)
                seen.push_back(message);
            // Quit is meant for the loop itself and not for a window, so it is reported but not
            // dispatched.
            if (message.kind != platform::kQuit) {
                platform::translateMessage(message);
                platform::dispatchMessage(message);
            }
        }
        return seen;
    }
};

TEST_F(EngineMessageQueue, KeyEventsArriveAsVirtualKeysAndSetTheKeyTable)
{
    // The second number is the virtual key expected. Letters change case on the way: SDLK_q is the
    // code of lower-case q, while the key table uses 'Q'; digits keep their code.
    const std::pair<SDL_Keycode, int> keys[] = {{SDLK_ESCAPE, 27}, {SDLK_SPACE, 32}, {SDLK_LEFT, 37},
                                                {SDLK_RIGHT, 39},  {SDLK_F1, 112},   {SDLK_q, 'Q'},
                                                {SDLK_7, '7'}};
    for (auto [sym, vk] : keys) {
        pushKey(sym, true);
        const std::vector<platform::Message> down = drain();
        // A single message also shows that the press is not delivered a second time by
        // translateMessage.
        ASSERT_EQ(down.size(), 1u);
        EXPECT_EQ(down[0].kind, platform::kKeyDown);
        EXPECT_EQ(down[0].wParam, static_cast<std::uintptr_t>(vk));
        EXPECT_TRUE(lrkGetKey(vk)) << vk;
        lrkUpdateTimer(); // a frame begins while the key is held
        pushKey(sym, false);
        const std::vector<platform::Message> up = drain();
        ASSERT_EQ(up.size(), 1u);
        EXPECT_EQ(up[0].kind, platform::kKeyUp);
        EXPECT_FALSE(lrkGetKey(vk)) << vk;
    }
}

TEST_F(EngineMessageQueue, AutoRepeatDoesNotSetAKeyClearedBySetKey)
{
    pushKey(SDLK_SPACE, true);
    drain();
    // Clears the entry while the key is still held down, as no release has been pushed yet.
    lrkSetKey(LRK_KEY_SPACE, 0);
    pushKey(SDLK_SPACE, true, /*repeat=*/true);
    drain();
    EXPECT_FALSE(lrkGetKey(LRK_KEY_SPACE));
    // A release followed by a new press, handled in one drain: events are taken in order, so the
    // press comes last and sets the key again.
    pushKey(SDLK_SPACE, false);
    pushKey(SDLK_SPACE, true);
    drain();
    EXPECT_TRUE(lrkGetKey(LRK_KEY_SPACE));
}

TEST_F(EngineMessageQueue, QuitArrivesAsQuitWithCodeZero)
{
    SDL_Event event = {};
    event.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    const std::vector<platform::Message> seen = drain();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, platform::kQuit);
    EXPECT_EQ(seen[0].wParam, 0u);
    platform::Message none;
    // A second look finds nothing, so quit is delivered once and does not stay in the queue.
    EXPECT_FALSE(platform::peekMessage(none)) << "the queue is empty again";
}

} // namespace
