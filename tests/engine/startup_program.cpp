// A program written only against the engine's public header, as the demo is:
// it opens a 320 x 240 window with data.pak from its working directory, reads
// a PNG and a text, schedules an effect, sees init and draw called (and what
// draw painted on the window), and shuts down. It prints what it saw and
// exits 0 only when everything held. Run by startup_program_test.
#include "engine/lumarack.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstring>

namespace {

int failures = 0;

void check(bool ok, const char* what)
{
    std::printf("%s %s\n", ok ? "ok" : "FAILED", what);
    if (!ok)
        ++failures;
}

class Probe : public QUILLBAR_LUMARACK::Base {
public:
    bool init(unsigned long s, unsigned long e) override
    {
        std::printf("init %lu %lu\n", s, e);
        ++inits;
        return Base::init(s, e);
    }
    void draw() override
    {
        std::printf("draw at %.0f ms\n", time);
        ++draws;
        glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    void render(float) override {}
    int inits = 0;
    int draws = 0;
};

} // namespace

int main()
{
    lrkInitEx(320, 240, 32, false, true, false, false, 0, 0, "data.pak", 60);
    lrkSetWindowTitle("startup program");
    check(lrkGetHWND() != nullptr && lrkGetHDC() != nullptr, "window open");
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    check(viewport[2] == 320 && viewport[3] == 240, "viewport covers the 320 x 240 window");

    lrkUploadTextures();
    QUILLBAR_LUMARACK::Texture* logo = lrkGetTexture("logo.png");
    check(logo->getID() != 0 && logo->width() == 4 && logo->height() == 2, "PNG uploaded with its size");
    unsigned char texels[4 * 2 * 4] = {};
    glBindTexture(GL_TEXTURE_2D, logo->getID());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    glBindTexture(GL_TEXTURE_2D, 0);
    check(texels[0] == 200 && texels[1] == 100 && texels[2] == 50 && texels[3] == 128, "PNG texel read back");

    const char* text = lrkGetText("hello.txt");
    check(text != nullptr && std::strcmp(text, "hello from the archive\n") == 0, "text read");

    static Probe probe; // the engine keeps the pointer until the process ends
    lrkAddEffect(0, 60000, 0, "probe", &probe);
    lrkInitEffects();
    lrkInitTimer();
    lrkUpdateTimer();
    lrkRun();
    check(probe.inits == 1 && probe.start == 0 && probe.end == 60000, "init called with the span");
    check(probe.draws == 1, "draw called");
    unsigned char pixel[4] = {};
    glReadPixels(160, 120, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    check(pixel[0] == 0 && pixel[1] == 255 && pixel[2] == 0, "draw painted the window");

    lrkSetGamma(0);
    lrkShutDown();
    check(lrkGetHWND() == nullptr, "shut down");
    std::printf("%s\n", failures == 0 ? "all good" : "something failed");
    return failures == 0 ? 0 : 1;
}
