// program_text.h: the check a GLSL program's text passes before it reaches
// the driver's compiler, called by ShaderProgram::build.
//
// The driver compiles whatever it is given, on the calling thread, for as
// long as it takes: a megabyte of ordinary code took 15 s on llvmpipe, and a
// few lines of macros that expand to gigabytes never finish. So the text is
// refused when it is longer than a limit, or when its object-like macros, and
// the bodies of function-like ones (their arguments counted as one token),
// would expand past another. Pure text work: no GL.
#pragma once

#include <cstddef>
#include <string>

namespace program_text {

// The show's programs are under 10 kB each.
constexpr std::size_t kMaxBytes = 64 * 1024;
constexpr std::size_t kMaxExpandedBytes = 1024 * 1024;

// Empty when the text may go to the compiler; otherwise why not, in words
// that follow "the program text is refused: ".
std::string problem(const char* source, std::size_t maxBytes = kMaxBytes,
                    std::size_t maxExpandedBytes = kMaxExpandedBytes);

} // namespace program_text
