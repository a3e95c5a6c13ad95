// program_text.h: the check a GLSL program's text passes before it reaches
// the driver's compiler, called by ShaderProgram::build.
//
// The driver compiles whatever it is given, on the calling thread, for as
// long as it takes: a megabyte of ordinary code took 15 s on llvmpipe, and a
// few lines of macros that expand to gigabytes never finish, and one local
// array of four million floats took 7 GB and 90 s. So the text is refused
// when it is longer than a limit, when it holds a NUL byte, when its
// object-like macros, and the bodies of function-like ones (their arguments
// counted as one token), would expand past another, or when the arrays it
// declares (global and local, summed) hold more than a third. Pure text
// work: no GL.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace program_text {

// The show's programs are 22 to 34 kB each as packed, and their arrays hold a
// few dozen numbers (llvmpipe took 18 s and 870 MB for one of 16000 floats).
constexpr std::size_t kMaxBytes = 64 * 1024;
constexpr std::size_t kMaxExpandedBytes = 1024 * 1024;
constexpr std::size_t kMaxArrayComponents = 1024;

// Empty when the text may go to the compiler; otherwise why not, in words
// that follow "the program text is refused: ". `text` is the whole text,
// NUL bytes inside included (refused, with the first one's offset).
std::string problem(std::string_view text, std::size_t maxBytes = kMaxBytes,
                    std::size_t maxExpandedBytes = kMaxExpandedBytes,
                    std::size_t maxArrayComponents = kMaxArrayComponents);
// The same for a NUL-terminated text (null: "there is none").
std::string problem(const char* source, std::size_t maxBytes = kMaxBytes,
                    std::size_t maxExpandedBytes = kMaxExpandedBytes);

} // namespace program_text
