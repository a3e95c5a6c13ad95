// m3917-gen-timeline OUT: writes the show's timeline as GLSL constants
// (glsl_timeline.h) to OUT. Run by the content build before it assembles the
// scene programs.
#include "content/timeline/glsl_timeline.h"

#include <cstdio>
#include <fstream>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: m3917-gen-timeline OUT\n");
        return 2;
    }
    std::ofstream out(argv[1], std::ios::binary);
    out << content::glslTimeline(content::showTimeline());
    out.close();
    if (!out) {
        std::fprintf(stderr, "m3917-gen-timeline: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
