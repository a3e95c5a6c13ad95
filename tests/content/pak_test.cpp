// The archive the build makes: exactly the show's eighteen files, the scene
// programs copied byte for byte from content/shaders, within the size bar.
#include "pak.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Both the listing test and the byte comparison run from this list, so a name added here must
// exist in the archive and in the source directory.
const std::vector<std::string> kPrograms = {"raymarch.glsl",  "raymarch2.glsl", "raymarch3.glsl", "raymarch4.glsl",
                                            "raymarch5.glsl", "raymarch6.glsl", "raymarch7.glsl", "raymarch8.glsl"};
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

TEST(DataPak, ScenePrograms_AreTheSourcesAsWritten)
{
    for (const std::string& name : kPrograms) {
        std::ifstream in(std::string(M3917_CONTENT_SHADERS) + "/" + name, std::ios::binary);
        // Must stop here: an unopened source would read as empty, and pak::read also gives empty
        // for a missing file, so the two would compare equal.
        ASSERT_TRUE(in) << name;
        const std::vector<unsigned char> source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(pak::read(name), source) << name;
    }
}

} // namespace
