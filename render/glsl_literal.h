// glsl_literal.h: a float as GLSL source text, for the programs whose numbers
// come from C++ constants (the compositor's amounts, the scene programs'
// timeline). Header-only and pure, so the content build's generators can use
// it without linking the renderer.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

// The shortest decimal that reads back as the same float ("0.075" for
// 0.075f), always with a point or an exponent, so GLSL takes it as a float.
inline std::string glslFloatLiteral(double value)
{
    const float f = static_cast<float>(value);
    char text[48];
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(f));
        if (std::strtof(text, nullptr) == f)
            break;
    }
    std::string s = text;
    if (s.find_first_of(".e") == std::string::npos)
        s += ".0";
    return s;
}
