// Images from the archive read back as textures on Mesa: PNG with alpha, JPEG,
// broken, missing and damaged entries.
#include "engine_gl_fixture.h"
#include "engine/texture_choice.h"
#include "engine/lumarack.h"

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace enginetest;

namespace {

// Writes small images and texts, packs them, opens the archive in the engine and compares what GL
// or lrkGetText gives back with what was written. The order matters: files, makeZip, openOn,
// lrkUploadTextures, then lookups. An image that cannot be used must still yield a real texture, a
// single white texel, so that callers can bind it without a check. Lookups repeated in a loop
// stand for frames and show that a message is not logged again each time. Where a LogCapture is
// created decides which messages a test counts.
TEST_F(EngineGl, PngWithAlphaReadsBackExactlyTopRowFirst)
{
    Image image;
    image.width = 4;
    image.height = 3;
    // Every channel differs from texel to texel, so swapped rows, columns or channels would show,
    // as would colours multiplied by alpha. Texel 5 is {100, 155, 5, 115}; the last one reaches
    // 220 and 253, still within a byte.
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
    // PNG is lossless, so the bytes must match exactly, and the three differing rows match only in
    // the order they were written.
    EXPECT_EQ(texels(texture->getID(), 4, 3), image.rgba);
    EXPECT_EQ(texels(lrkGetTexture("sub/nested.png")->getID(), 4, 3), image.rgba) << "subdirectories are uploaded";

    glBindTexture(GL_TEXTURE_2D, texture->getID());
    GLint format = 0, wrapS = 0, wrapT = 0, minFilter = 0, magFilter = 0, level1Width = 0, level2Width = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    // A level that was never defined reports width 0. From 4 x 3, level 1 is 2 x 1 and level 2 is
    // 1 x 1.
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
    EXPECT_EQ(level1Width, 2) << "mipmaps are built";
    EXPECT_EQ(level2Width, 1);
    // GL keeps an error flag until it is read, so this also catches errors from calls made earlier
    // in the test.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(EngineGl, JpegReadsBackOpaqueWithItsColoursInPlace)
{
    // The first three bands each have a different dominant channel, so exchanging red and blue, or
    // turning the image upside down, would go far beyond the tolerance.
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
        // Each band is 16 rows high: band 2 is sampled at row 2 * 16 + 8 = 40, column 16, which is
        // byte (40 * 32 + 16) * 4 = 5184.
        const int y = static_cast<int>(band) * 16 + 8;
        const unsigned char* px = &got[(static_cast<std::size_t>(y) * 32 + 16) * 4];
        // JPEG is lossy, hence the tolerance of 12. It carries no alpha, so that channel must be
        // exactly 255.
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(px[c], bands[band][static_cast<std::size_t>(c)], 12) << "band " << band << " channel " << c;
        EXPECT_EQ(px[3], 255);
    }
}

TEST_F(EngineGl, BrokenImagesAreLoggedOnceAndReadAsWhiteWhileTheRestLoad)
{
    // The eight-byte PNG signature is correct and only what follows is not, so looking at the
    // signature alone would not reveal the fault.
    writeFile(dir_.file("src/broken.png"), "\x89PNG\r\n\x1a\nthis is not really a png");
    writeFile(dir_.file("src/empty.jpg"), "");
    writePng(dir_.file("src/fg.png"), solidBands(2, 2, {{1, 2, 3, 4}}));
    // Must not be taken for a broken image; that would add a third message to the two expected.
    writeFile(dir_.file("src/notes.txt"), "not an image");
    makeZip(dir_.file("src"), dir_.file("data.pak"));
    openOn(dir_.file("data.pak"));
    // Created before the upload, because that is when the broken images are logged.
    LogCapture log;
    lrkUploadTextures();
    EXPECT_EQ(log.count("\"broken.png\""), 1) << log.all();
    EXPECT_EQ(log.count("\"empty.jpg\""), 1) << log.all();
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
    // Created after the upload, so it counts only what the lookups log: ten lookups of two names
    // must give two messages.
    LogCapture log;
    for (int frame = 0; frame < 5; ++frame) {
        QUILLBAR_LUMARACK::Texture* texture = lrkGetTexture("plasma.jpg");
        ASSERT_NE(texture->getID(), 0u);
        EXPECT_EQ(texels(texture->getID(), 1, 1), (std::vector<unsigned char>{255, 255, 255, 255}));
        lrkGetTexture("grid.jpg");
    }
    EXPECT_EQ(log.count("\"plasma.jpg\""), 1) << log.all();
    EXPECT_EQ(log.count("\"grid.jpg\""), 1) << log.all();
    EXPECT_EQ(log.messages().size(), 2u);
}

// The shader-cache helper uploads only the images its passes bind; the others
// stay out of memory and read as missing. The choice holds until taken back.
TEST_F(EngineGl, AnUploadLimitedToSomeImagesLeavesTheOthersOut)
{
    writePng(dir_.file("src/bg.png"), solidBands(2, 2, {{10, 20, 30, 255}}));
    writePng(dir_.file("src/fg.png"), solidBands(2, 2, {{1, 2, 3, 4}}));
    writePng(dir_.file("src/grid.png"), solidBands(2, 2, {{90, 80, 70, 60}}));
    makeZip(dir_.file("src"), dir_.file("data.pak"));
    openOn(dir_.file("data.pak"));
    // The limit counts while lrkUploadTextures runs. Lifting it right afterwards does not bring
    // the other images in, as the lookup of bg.png shows.
    lumarack::uploadOnlyImages(std::set<std::string>{"fg.png"});
    lrkUploadTextures();
    lumarack::uploadOnlyImages(std::nullopt);
    EXPECT_EQ(texels(lrkGetTexture("fg.png")->getID(), 2, 2), solidBands(2, 2, {{1, 2, 3, 4}}).rgba);
    LogCapture log;
    EXPECT_EQ(texels(lrkGetTexture("bg.png")->getID(), 1, 1), (std::vector<unsigned char>{255, 255, 255, 255}));
    EXPECT_EQ(log.count("\"bg.png\" is not an image of the data archive"), 1) << log.all();

    // Taken back: the next upload brings what was left out.
    lrkUploadTextures();
    // Unlike bg.png, this name was not looked up while it was left out.
    EXPECT_EQ(texels(lrkGetTexture("grid.png")->getID(), 2, 2), solidBands(2, 2, {{90, 80, 70, 60}}).rgba);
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
    ASSERT_NE(stored, std::string::npos) << "the entry is stored as it is";
    // The replacement has the same five bytes of length, so the sizes and offsets in the ZIP's
    // directory still hold and only the checksum disagrees.
    zip.replace(stored, 5, "FIRST");
    writeFile(dir_.file("data.pak"), zip);
    openOn(dir_.file("data.pak"));
    LogCapture log;
    int readable = 0;
    for (const char* name : {"a.txt", "b.txt"})
        readable += lrkGetText(name) != nullptr ? 1 : 0;
    // One lookup fails and one message is logged in all, so the intact entry must read without a
    // message.
    EXPECT_EQ(readable, 1) << log.all();
    EXPECT_EQ(log.messages().size(), 1u) << log.all();
}

} // namespace
