// The archive the build makes: exactly the show's files, each scene program
// packed as the prelude, the timeline of the show's cue tables and the
// program's own file, within the size bar.
#include "pak.h"

#include "content/scene_programs.h"
#include "content/timeline/glsl_timeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const std::vector<std::string> kPrograms = [] {
    std::vector<std::string> files;
    for (const content::SceneProgram& program : content::kScenePrograms)
        files.push_back(program.file);
    return files;
}();
const std::vector<std::string> kImages = {"bg.jpg",   "bg2.jpg",   "bg3.jpg",   "bg4.jpg", "plasma.jpg",
                                          "grid.jpg", "cells.jpg", "flare.png", "fg.jpg"};

TEST(DataPak, HoldsExactlyTheShowsFiles)
{
    std::vector<std::string> expected = kPrograms;
    expected.insert(expected.end(), kImages.begin(), kImages.end());
    expected.push_back("song1.ogg");
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> names = pak::list();
    // Sorted vectors are compared, not sets, so a duplicate entry fails as well as a missing or
    // extra one.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, expected);
}

TEST(DataPak, IsAtMostTenMegabytes)
{
    const auto size = std::filesystem::file_size(pak::path());
    // The bar is 10,485,760 bytes, and a file of exactly that size passes.
    EXPECT_LE(size, 10u * 1024u * 1024u) << size << " bytes";
}

std::string sourceFile(const std::string& name)
{
    std::ifstream in(std::string(M3917_CONTENT_SHADERS) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// What the build must pack: the prelude, then the timeline worked out here
// from the cue tables this test is built with, then the shared text font and
// beat accents, then the program. A cue time
// changed in demo/cue_tables.h therefore reaches every packed program, or
// this fails.
TEST(DataPak, ScenePrograms_AreThePreludeTheShowsTimelineAndTheProgram)
{
    const std::string prelude = sourceFile("prelude.glsl");
    const std::string timeline = content::glslTimeline(content::showTimeline());
    for (const std::string& name : kPrograms) {
        const std::string expected = prelude + "#line 1 1\n" + timeline + "#line 1 3\n" + sourceFile("sdf_text.glsl") +
                                     "#line 1 4\n" + sourceFile("beat_accents.glsl") + "#line 1 2\n" + sourceFile(name);
        const std::vector<unsigned char> packed = pak::read(name);
        EXPECT_EQ(std::string(packed.begin(), packed.end()), expected) << name;
    }
}

} // namespace
