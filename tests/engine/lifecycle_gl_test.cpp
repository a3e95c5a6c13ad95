// The engine's start-up and shutdown order on Mesa in driven mode: a second
// lrkInitEx while it runs, and every module starting afresh after lrkShutDown.
#include "engine/capture_access.h"
#include "engine_gl_fixture.h"
#include "engine/lumarack.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

using namespace enginetest;

namespace {

// A second lrkInitEx while the engine runs changes nothing; after lrkShutDown
// every module starts afresh on the next lrkInitEx: a new window of the new
// size, the new archive's images, the key table empty and the volume full.
TEST_F(EngineGl, InitWhileRunningIsRefusedAndAfterShutDownEveryModuleStartsAfresh)
{
    const Image blueImage = solidBands(2, 2, {{0, 0, 255, 255}});
    writePng(dir_.file("one/picture.png"), solidBands(2, 2, {{255, 0, 0, 255}}));
    writePng(dir_.file("two/picture.png"), blueImage);
    openOn(dir_.file("one"), 320, 240);
    void* const firstWindow = lrkGetHWND();
    {
        LogCapture log;
        EXPECT_TRUE(lrkInitEx(640, 480, 32, false, true, false, false, 0, -1, "data.pak", 60));
        EXPECT_EQ(lrkGetHWND(), firstWindow);
        EXPECT_EQ(log.count("already running"), 1) << log.all();
    }
    lrkUploadTextures();
    QUILLBAR_LUMARACK::Texture* const red = lrkGetTexture("picture.png");
    ASSERT_NE(red->getID(), 0u);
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
    EXPECT_EQ(viewport[2], 200);
    EXPECT_EQ(viewport[3], 100);
    lrkUploadTextures();
    QUILLBAR_LUMARACK::Texture* const blue = lrkGetTexture("picture.png");
    ASSERT_NE(blue->getID(), 0u);
    EXPECT_NE(blue, red) << "the old texture object stays with its holder";
    EXPECT_EQ(red->width(), 2) << "and stays valid";
    EXPECT_EQ(texels(blue->getID(), 2, 2), blueImage.rgba);
}

} // namespace
