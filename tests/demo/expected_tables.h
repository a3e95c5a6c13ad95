// expected_tables.h: the show's scene choices as written down by hand, the
// oracle both frame tests compare against.
#pragma once

namespace frametest {

// The shader id of each state 0..48, after the overrides.
inline constexpr int kExpectedShaderIds[49] = {
    0, 0, 0, 0, 0, 1, 0, 2, 1, 0, 2, 3, 0, 1, 3, 0, 2, 1, 0, 5, 4, 7, 3, 6, 0,
    5, 2, 4, 8, 7, 6, 5, 4, 3, 2, 1, 0, 8, 6, 6, 5, 4, 3, 2, 1, 0, 8, 7, 6,
};

// N of the file "raymarchN.glsl" each shader id draws with ("raymarch.glsl"
// counts as 1): ids 0 and 6 share "raymarch", id 5 is "raymarch7", id 7
// "raymarch6".
inline constexpr int kExpectedProgramFile[9] = {1, 2, 3, 4, 5, 7, 1, 6, 8};

} // namespace frametest
