// composite_constants.h: the fixed amounts of the show's compositing, written
// once for both compositors: the six passes (demo/main_effect_render.cpp, the
// reference) and the one-pass program (render/composite_program.cpp), which
// must give the same bytes. The one-pass program gets them as #defines
// (compositeConstantsGlsl) in front of its text.
#pragma once

#include "render/glsl_literal.h"

#include <string>

// How much of the grain texture is added over the background.
inline constexpr float kGrainStrength = 0.075f;
// The grain quad's extent, as a part of the display's width and height.
inline constexpr float kGrainExtent = 0.75f;
// How much of the blurred scene's alpha darkens what lies under the scene
// (the shadow).
inline constexpr float kShadowStrength = 0.53f;

// "#define GRAIN_STRENGTH 0.075\n#define SHADOW_STRENGTH 0.53\n"
inline std::string compositeConstantsGlsl()
{
    return "#define GRAIN_STRENGTH " + glslFloatLiteral(kGrainStrength) + "\n#define SHADOW_STRENGTH " +
           glslFloatLiteral(kShadowStrength) + "\n";
}
