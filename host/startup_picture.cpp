// startup_picture.cpp: see startup_picture.h.
#include "host/startup_picture.h"

#include "engine/lumarack.h"
#include "platform/platform.h"
#include "render/gl_extensions.h"
#include "setup/branding.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

// The banner takes at most this share of the viewport either way, and is
// never blown up more than this.
constexpr double kBannerWidthShare = 0.6;
constexpr double kBannerHeightShare = 0.4;
constexpr double kMostScale = 3.0;
// Least time between two drawn pictures, about 30 a second, so that frequent progress calls do not
// slow the warm-up; show() exempts the last step.
constexpr double kShortestShowSeconds = 1.0 / 30.0;
// The warning is drawn for a full-HD screen; below this share of that its
// text gets hard to read, so on a small window it may be wider than the
// banner (up to this share of the viewport).
constexpr double kWarningLeastScale = 0.6;
constexpr double kWarningWidthShare = 0.94;

void fillRect(const PictureRect& r)
{
    glRecti(r.x, r.y, r.x + r.width, r.y + r.height);
}

// An RGB or RGBA picture, rows top to bottom, as a texture; with mipmaps when
// it is drawn smaller than it is, so its text stays smooth.
GLuint uploadImage(const branding::Image& image, bool mipmaps)
{
    // The caller's texture binding and unpack alignment are read first and put back at the end.
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Has to be set before glTexImage2D, because it is the upload of level 0 that builds the
    // smaller levels.
    if (mipmaps)
        glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
    // The rows are packed without padding: an RGB row 5 pixels wide is 15 bytes, and the default
    // alignment of 4 would step 16 and skew the picture.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const GLenum format = image.channels == 4 ? GL_RGBA : GL_RGB;
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), image.width, image.height, 0, format, GL_UNSIGNED_BYTE,
                 image.pixels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    return texture;
}

// The texture over `r`, its rows running top to bottom.
void drawImage(GLuint texture, const PictureRect& r)
{
    glBindTexture(GL_TEXTURE_2D, texture);
    glBegin(GL_QUADS);
    // The first uploaded row lies at t = 0, so the lower edge takes t = 1 and the upper edge t =
    // 0.
    glTexCoord2f(0.0f, 1.0f);
    glVertex2i(r.x, r.y);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2i(r.x + r.width, r.y);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2i(r.x + r.width, r.y + r.height);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2i(r.x, r.y + r.height);
    glEnd();
}

} // namespace

// Seconds on a steady clock with no fixed epoch: only differences mean anything, and setting the
// system time cannot shorten the warning.
double startupClockSeconds()
{
    using Clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// Pure arithmetic in pixels with y upwards. A 1000x1000 view with a 200x100 banner gives scale 3,
// so a 600x300 banner, a bar 30 high and gaps of 60. A 1000x400 warning then gets scale 0.6, so
// 600x240. The whole stack is 690 high, its top is at 845, and 155 pixels stay free above and
// below.
StartupPictureLayout startupPictureLayout(int viewWidth, int viewHeight, int bannerWidth, int bannerHeight, int done,
                                          int total, int warningWidth, int warningHeight)
{
    StartupPictureLayout layout;
    // Without a usable size the default layout is returned, which also avoids dividing by zero.
    if (viewWidth <= 0 || viewHeight <= 0 || bannerWidth <= 0 || bannerHeight <= 0)
        return layout;
    const double scale = std::min(
        {kBannerWidthShare * viewWidth / bannerWidth, kBannerHeightShare * viewHeight / bannerHeight, kMostScale});
    const int width = std::max(1, static_cast<int>(bannerWidth * scale));
    const int height = std::max(1, static_cast<int>(bannerHeight * scale));
    const int barHeight = std::max(6, height / 10);
    const int gap = barHeight * 2;

    // The warning: as wide as the banner when that leaves its text readable,
    // never larger than drawn, and only as tall as the room left.
    int warnWidth = 0;
    int warnHeight = 0;
    int warnGap = 0;
    if (warningWidth > 0 && warningHeight > 0) {
        warnGap = gap;
        const int room = viewHeight - (height + gap + barHeight + warnGap);
        // The least scale only lifts the banner-width term; the viewport width and the room left
        // can still push the result below it. Negative room counts as 0, which drops the warning.
        const double warnScale =
            std::min({1.0, std::max(static_cast<double>(width) / warningWidth, kWarningLeastScale),
                      kWarningWidthShare * viewWidth / warningWidth, std::max(0, room) / double(warningHeight)});
        warnWidth = static_cast<int>(warningWidth * warnScale);
        warnHeight = static_cast<int>(warningHeight * warnScale);
        if (warnWidth <= 0 || warnHeight <= 0) {
            // A dropped warning gives up its gap too, so banner and bar are centred on their own.
            warnWidth = warnHeight = warnGap = 0;
        }
    }

    // Banner, bar and warning together centred on the viewport.
    const int top = (viewHeight + height + gap + barHeight + warnGap + warnHeight) / 2;
    layout.banner = {(viewWidth - width) / 2, top - height, width, height};
    layout.bar = {layout.banner.x, layout.banner.y - gap - barHeight, width, barHeight};
    if (warnHeight > 0)
        layout.warning = {(viewWidth - warnWidth) / 2, layout.bar.y - warnGap - warnHeight, warnWidth, warnHeight};

    const int border = std::max(1, barHeight / 6);
    const int inside = std::max(0, width - 2 * border);
    const int count = std::max(0, total);
    const int clamped = std::clamp(done, 0, count);
    // A total of 0 counts as complete. The product is taken in long long so it cannot overflow an
    // int; 1 of 4 steps in 590 pixels fills 147.
    const int fill = count == 0 ? inside : static_cast<int>(static_cast<long long>(inside) * clamped / count);
    layout.filled = {layout.bar.x + border, layout.bar.y + border, fill, std::max(0, barHeight - 2 * border)};
    return layout;
}

// A negative shownAt means not shown yet and leaves the full time. Otherwise the result stays
// between 0 and the full time: shown half a second ago, it is the full time less 0.5.
double warningTimeLeft(double shownAt, double now)
{
    if (shownAt < 0.0)
        return kWarningShortestSeconds;
    return std::clamp(shownAt + kWarningShortestSeconds - now, 0.0, kWarningShortestSeconds);
}

// The step runs before the time is looked at, so even an expired warning is drawn and checked for
// cancelling once. shownAt stays fixed throughout, so it must be the time of a real showing: a
// negative one would never run out. False means the step asked to stop.
bool holdWarning(double shownAt, const std::function<double()>& now, const std::function<void(double)>& sleep,
                 const std::function<bool()>& step)
{
    for (;;) {
        if (!step())
            return false;
        const double left = warningTimeLeft(shownAt, now());
        if (left <= 0.0)
            return true;
        // Sleeps no longer than one poll, so cancelling is noticed soon, and not beyond the end of
        // the hold.
        sleep(std::min(left, kWarningPollSeconds));
    }
}

StartupPicture::StartupPicture(StartupWarning warning)
{
    const branding::Image banner = branding::banner();
    bannerWidth_ = banner.width;
    bannerHeight_ = banner.height;
    texture_ = uploadImage(banner, false);
    const branding::Image text =
        warning == StartupWarning::ReducedFlashing ? branding::reducedFlashingWarning() : branding::flashingWarning();
    warningWidth_ = text.width;
    warningHeight_ = text.height;
    warningTexture_ = uploadImage(text, true);
}

// Needs the GL context still current. startShow's optional sees to that: it is reset after the
// hold, or unwound by WarmUpCancelled before shutDownShow runs.
StartupPicture::~StartupPicture()
{
    const GLuint textures[2] = {texture_, warningTexture_};
    glDeleteTextures(2, textures);
}

StartupPictureLayout StartupPicture::layout(int viewWidth, int viewHeight, int done, int total) const
{
    return startupPictureLayout(viewWidth, viewHeight, bannerWidth_, bannerHeight_, done, total, warningWidth_,
                                warningHeight_);
}

void StartupPicture::draw(int done, int total)
{
    // Whatever the warm-up had set up, put back afterwards.
    GLint framebuffer = 0;
    // The framebuffer binding and the program are not covered by glPushAttrib, so they are saved
    // by hand.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &framebuffer);
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    // Fixed-function texturing on the other units would tint the picture.
    GLint units = 1;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
    // glDisable acts on the active unit only, hence the walk from the highest of at most eight
    // units down to 1.
    for (GLint unit = std::min<GLint>(units, 8) - 1; unit >= 1; --unit) {
        GlExtensions::glActiveTextureARB(GL_TEXTURE0 + static_cast<GLenum>(unit));
        glDisable(GL_TEXTURE_2D);
    }
    GlExtensions::glActiveTextureARB(GL_TEXTURE0);
    // glPushAttrib saves the matrix mode but not the matrices, so each stack is pushed. The
    // texture stack belongs to the active unit, which is why unit 0 is selected first.
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();

    // The window's own framebuffer has to be bound before the clear, and program 0 brings back the
    // fixed-function pipeline the drawing below relies on.
    GlExtensions::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    GlExtensions::glUseProgramObjectARB(0);
    lrkResetViewport();
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // With the scissor test left on, the clear would reach only part of the window.
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);

    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One unit is one pixel with the origin at the lower left, so the layout's rectangles are used
    // unchanged.
    glOrtho(0.0, viewport[2], 0.0, viewport[3], -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    const StartupPictureLayout parts = layout(viewport[2], viewport[3], done, total);

    glEnable(GL_TEXTURE_2D);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    // Modulating with white leaves the images' own colours.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    drawImage(texture_, parts.banner);
    if (parts.warning.width > 0)
        drawImage(warningTexture_, parts.warning);
    glDisable(GL_TEXTURE_2D);

    // A grey frame, black inside, filled in white from the left.
    glColor3f(0.45f, 0.45f, 0.45f);
    fillRect(parts.bar);
    glColor3f(0.0f, 0.0f, 0.0f);
    // Taken back from the layout, so the black inside and the white fill start at the same corner.
    const int border = parts.filled.x - parts.bar.x;
    fillRect({parts.bar.x + border, parts.bar.y + border, parts.bar.width - 2 * border, parts.bar.height - 2 * border});
    glColor3f(1.0f, 1.0f, 1.0f);
    fillRect(parts.filled);

    // The matrices are popped while unit 0 is still active; glPopAttrib afterwards restores the
    // caller's active unit and matrix mode.
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
    GlExtensions::glUseProgramObjectARB(static_cast<GLhandleARB>(program));
    GlExtensions::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, static_cast<GLuint>(framebuffer));
}

// Draws and swaps, unless the previous picture is under 1/30 s old: a call 10 ms later is dropped,
// one 40 ms later is drawn. A finished count is drawn regardless, so the full bar appears and each
// look during the hold redraws the window.
void StartupPicture::show(int done, int total)
{
    const double now = startupClockSeconds();
    const bool last = done >= total;
    if (lastShownAt_ >= 0.0 && !last && now - lastShownAt_ < kShortestShowSeconds)
        return;
    lastShownAt_ = now;
    draw(done, total);
    platform::swapBuffers(lrkGetHDC());
    // Read again after the swap and set only once, so the warning's time does not include the
    // drawing of its first picture.
    if (firstShownAt_ < 0.0)
        firstShownAt_ = startupClockSeconds();
}

// The plain-function form that warmUpShowPasses takes; self must be the StartupPicture handed over
// with it.
void StartupPicture::progress(int done, int total, void* self)
{
    static_cast<StartupPicture*>(self)->show(done, total);
}
