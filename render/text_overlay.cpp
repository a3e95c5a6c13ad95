// text_overlay.cpp: see text_overlay.h.
#include "render/text_overlay.h"

#include "render/gl_extensions.h"
#include "render/hud_font.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>

namespace text_overlay {

namespace {

// Both count twice per axis, so text loses 2 * (6 + 4) = 20 pixels of the viewport's width and of
// its height. Neither is multiplied by textScale.
constexpr int kMargin = 6;  // between the viewport's edge and the box
constexpr int kPadding = 4; // between the box's edge and the text
constexpr int kDoubleFromHeight = 1500;

} // namespace

int textScale(int viewHeight)
{
    return viewHeight >= kDoubleFromHeight ? 2 : 1;
}

// Uses the same sum as layoutBox's fitColumns, so a caller that wraps its lines to this count has
// none of them cut. Change the two together.
int columnsThatFit(int viewWidth, int viewHeight)
{
    const int cellW = hud_font::kAtlas.cellWidth * textScale(viewHeight);
    // A viewport narrower than 20 pixels makes the numerator negative; the clamp turns that into
    // no columns.
    return std::max(0, (viewWidth - 2 * (kMargin + kPadding)) / cellW);
}

Box layoutBox(const std::vector<std::string>& lines, int viewX, int viewY, int viewWidth, int viewHeight)
{
    const hud_font::Atlas& font = hud_font::kAtlas;
    const int scale = textScale(viewHeight);
    const int cellW = font.cellWidth * scale;
    const int cellH = font.cellHeight * scale;
    const int room = 2 * (kMargin + kPadding);
    const int fitColumns = std::max(0, (viewWidth - room) / cellW);
    const int fitRows = std::max(0, (viewHeight - room) / cellH);
    std::size_t longest = 0;
    for (const std::string& line : lines)
        longest = std::max(longest, line.size());
    // The minimum is taken in size_t and only then narrowed, so the result never exceeds
    // fitColumns and a very long line cannot overflow the int.
    const int columns = static_cast<int>(std::min<std::size_t>(longest, static_cast<std::size_t>(fitColumns)));
    const int rows = static_cast<int>(std::min<std::size_t>(lines.size(), static_cast<std::size_t>(fitRows)));
    // Also taken when every line is an empty string, since longest is then 0. The default Box has
    // zero size, which draw tests with empty().
    if (columns == 0 || rows == 0)
        return {};
    Box box;
    box.width = columns * cellW + 2 * kPadding;
    box.height = rows * cellH + 2 * kPadding;
    box.x = viewX + kMargin;
    // GL's y grows upwards, so the box's bottom edge is found from the viewport's top. With viewY
    // 0, viewHeight 768 and a box 28 high, y is 734 and the top edge is 762, a margin of 6 below
    // 768.
    box.y = viewY + viewHeight - kMargin - box.height;
    return box;
}

} // namespace text_overlay

TextOverlay::TextOverlay()
{
    const hud_font::Atlas& font = hud_font::kAtlas;
    GLint bound = 0;
    // The constructor changes only the 2D binding and the unpack alignment, and puts both back
    // before it returns.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Nearest: the cells are drawn at whole multiples of their size, on
    // whole pixels, so every glyph stays as crisp as it was baked.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The atlas rows follow each other without padding. With an alignment of 4, a width that is no
    // multiple of 4 would make GL skip bytes at each row's end and shear the glyphs.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Alpha only: the texture gives the glyph's coverage, and the colour comes from glColor4f when
    // draw modulates the two.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA8, font.width, font.height, 0, GL_ALPHA, GL_UNSIGNED_BYTE, font.pixels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    texture_ = texture;
}

// Deleting the texture needs the GL context current, as creating it did.
TextOverlay::~TextOverlay()
{
    const GLuint texture = texture_;
    if (texture != 0)
        glDeleteTextures(1, &texture);
}

text_overlay::Box TextOverlay::draw(const std::vector<std::string>& lines)
{
    GLint view[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, view);
    const text_overlay::Box box = text_overlay::layoutBox(lines, view[0], view[1], view[2], view[3]);
    // Leaves before any GL state is touched, so nothing has to be restored here.
    if (box.empty())
        return box;
    const hud_font::Atlas& font = hud_font::kAtlas;
    const int scale = text_overlay::textScale(view[3]);
    const int cellW = font.cellWidth * scale;
    const int cellH = font.cellHeight * scale;
    // layoutBox made the width as columns * cellW + 2 * kPadding, so this division is exact and
    // gives back its column count; the rows likewise.
    const int columns = (box.width - 2 * text_overlay::kPadding) / cellW;
    const int rows = (box.height - 2 * text_overlay::kPadding) / cellH;

    // What the frame left bound: a program, another texture unit, a texture.
    GLint program = 0;
    // The current program belongs to no glPushAttrib group, so it is saved by hand.
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    GLint unit = GL_TEXTURE0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    if (program != 0)
        GlExtensions::glUseProgramObjectARB(0);
    // Texture enables and the texture matrix stack belong to the active unit, so unit 0 is chosen
    // before anything is pushed.
    GlExtensions::glActiveTextureARB(GL_TEXTURE0);
    // This saves the matrix mode but not the matrices, which are pushed one by one below.
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT | GL_TEXTURE_BIT | GL_DEPTH_BUFFER_BIT |
                 GL_TRANSFORM_BIT);
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Window pixels inside the viewport, origin at the window's bottom left.
    glOrtho(view[0], view[0] + view[2], view[1], view[1] + view[3], -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();

    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_TEXTURE_1D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    // Texturing is off for the box, which is then plain black at 0.7 alpha and lets 30% of the
    // picture through.
    glDisable(GL_TEXTURE_2D);
    glColor4f(0.0f, 0.0f, 0.0f, 0.7f);
    glRecti(box.x, box.y, box.x + box.width, box.y + box.height);

    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glColor4f(0.92f, 0.95f, 0.85f, 1.0f);
    const float du = static_cast<float>(font.cellWidth) / static_cast<float>(font.width);
    const float dv = static_cast<float>(font.cellHeight) / static_cast<float>(font.height);
    glBegin(GL_QUADS);
    for (int row = 0; row < rows; ++row) {
        const std::string& line = lines[static_cast<std::size_t>(row)];
        // Row 0 starts one padding below the box's top edge, and each further row lies cellH
        // lower.
        const int top = box.y + box.height - text_overlay::kPadding - row * cellH;
        const int count = std::min(columns, static_cast<int>(line.size()));
        for (int i = 0; i < count; ++i) {
            // Through unsigned char a byte above 127 stays positive. Characters are bytes here, so
            // a two-byte UTF-8 letter takes two cells and shows as two '?'.
            int c = static_cast<unsigned char>(line[static_cast<std::size_t>(i)]);
            // A space needs no quad; x is computed from i, so the next character still lands in
            // its own cell.
            if (c == ' ')
                continue;
            if (c < font.first || c >= font.first + font.count)
                c = '?';
            const int cell = c - font.first;
            // Cells run left to right, then down: in an atlas of 16 columns, cell 35 would be
            // column 3 of row 2.
            const float u = static_cast<float>(cell % font.columns) * du;
            const float v = static_cast<float>(cell / font.columns) * dv;
            const int x = box.x + text_overlay::kPadding + i * cellW;
            // The atlas's first row was uploaded at v = 0, so v grows down the glyph while y grows
            // up: the top corners take v, the bottom ones v + dv.
            glTexCoord2f(u, v);
            glVertex2i(x, top);
            glTexCoord2f(u + du, v);
            glVertex2i(x + cellW, top);
            glTexCoord2f(u + du, v + dv);
            glVertex2i(x + cellW, top - cellH);
            glTexCoord2f(u, v + dv);
            glVertex2i(x, top - cellH);
        }
    }
    glEnd();

    // The matrices are popped while unit 0 is still active, so that the texture pop meets its own
    // push. glPopAttrib then brings back the matrix mode, and the caller's unit is selected last.
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glPopAttrib();
    GlExtensions::glActiveTextureARB(static_cast<GLenum>(unit));
    if (program != 0)
        GlExtensions::glUseProgramObjectARB(static_cast<GLhandleARB>(program));
    return box;
}
