// stb_impl.cpp: the implementation of stb_vorbis, compiled into the fuzzer
// with its coverage instrumentation. It stands in for the copy in the
// system's libstb, so the engine's own calls reach it. (stb_image is compiled
// into the engine itself, engine/image_decode.cpp.)
#include <stb_vorbis.h>
