// stb_impl.cpp: the implementations of stb_image and stb_vorbis, compiled into
// the fuzzer with its coverage instrumentation. They stand in for the copies in
// the system's libstb, so the engine's own calls reach these.
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#include <stb_vorbis.h>
