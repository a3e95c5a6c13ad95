// branding.h: the program's own pictures, generated at build time by
// content/branding/ and compiled in: the setup dialog's banner and the icon of
// the dialog and of the show's window, and the start-up picture's warning. Pixels are static, never freed; rows run
// top to bottom.
#pragma once

namespace branding {

struct Image {
    const unsigned char* pixels;
    int width;
    int height;
    int channels; // 3: RGB, 4: RGBA
};

// The banner across the top of the setup dialog: 315 x 100, RGB.
Image banner();
// The icon, drawn in 16 colours: 32 x 32 and 16 x 16, RGBA with alpha 0 or
// 255 (the transparent corners). Hand icon32() to platform::setWindowIcon.
Image icon32();
Image icon16();
// The photosensitivity warning shown under the start-up picture's bar, white
// and amber text on black, RGB; the second for a show started with flashing
// reduced.
Image flashingWarning();
Image reducedFlashingWarning();

} // namespace branding
