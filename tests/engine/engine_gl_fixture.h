// engine_gl_fixture.h: the fixture of the engine's GL tests: driven mode, the
// engine opened on an archive of the test's own through the override, pixels
// and textures read back; shutdown, the override and the working directory
// restored after each test.
#pragma once

#include "engine/archive.h"
#include "engine/driven.h"
#include "engine_test_support.h"
#include "engine/lumarack.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace enginetest {

class EngineGl : public ::testing::Test {
protected:
    void SetUp() override
    {
        lumarack::enableDrivenMode();
        savedCwd_ = std::filesystem::current_path();
    }
    void TearDown() override
    {
        lrkShutDown();
        lumarack::setArchiveOverride(nullptr);
        std::filesystem::current_path(savedCwd_);
    }
    // Opens the engine on `archive` through the override (a ZIP or a directory).
    static void openOn(const std::string& archive, int w = 320, int h = 240, int aspect = -1)
    {
        lumarack::setArchiveOverride(archive.c_str());
        ASSERT_TRUE(lrkInitEx(w, h, 32, false, true, false, false, 0, aspect, "data.pak", 60));
        ASSERT_NE(lrkGetHWND(), nullptr);
    }
    static std::vector<unsigned char> readPixels(int x, int y, int w, int h)
    {
        std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * h * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
    static std::vector<unsigned char> texels(unsigned int id, int w, int h)
    {
        std::vector<unsigned char> out(static_cast<std::size_t>(w) * h * 4);
        glBindTexture(GL_TEXTURE_2D, id);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return out;
    }

    ScratchDir dir_;

private:
    std::filesystem::path savedCwd_;
};

} // namespace enginetest
