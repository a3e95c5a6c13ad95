// The GL start-up (startGl) on real Mesa: the driver report, the order of the
// entry-point lookups, and the checks that only warn or pass (the fatal ones
// are in startup_death_test.cpp).
#include "gl_support.h"

#include "render/gl_extensions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace rendertest;

namespace {

class StartupTest : public EngineTest {
protected:
    // Needs a current GL context, since glGetString returns null without one and a std::string
    // cannot be made from null. EngineTest::SetUp has started the engine before a test body calls
    // this.
    std::string glString(GLenum name) { return reinterpret_cast<const char*>(glGetString(name)); }
};

const std::string kShaderModel3Line =
    "No support for GL_NV_vertex_program3 or GL_ATI_shader_texture_lod. No support for Shader "
    "Model 3.0";

TEST_F(StartupTest, ReportsTheDriverAndMultisampleWithoutAnyBox)
{
    const GlStartup found = initTargets(targets, 64, 48);
    // The expected text is built from the driver's own strings, so it holds on whichever driver
    // runs the test. Comparing the whole log also rules out extra lines.
    EXPECT_EQ(takeLog(), "GFX CARD Vendor: " + glString(GL_VENDOR) + "\n" + "GFX CARD:        " +
                             glString(GL_RENDERER) + "\n" + "OPENGL Version:  " + glString(GL_VERSION) + "\n" +
                             "FSAA MultiSample on framebuffers objects: 'true'\n");
    EXPECT_TRUE(takeBoxes().empty());
    EXPECT_TRUE(targets.initialised);
    EXPECT_TRUE(found.multisampleSupported);
}

TEST_F(StartupTest, LooksEveryGroupUpCompletelyInOrderAndFillsEverySlot)
{
    // A default FakeDriver changes no answer; it is installed only because fakeLookup records the
    // names.
    installFakeDriver({});
    initTargets(targets, 64, 48);

    // The two multisample functions are fetched before the four groups. With 3, 4, 17 and 70 names
    // in those, the full sequence is 96 lookups.
    std::vector<std::string> expected = {"glRenderbufferStorageMultisampleEXT", "glBlitFramebufferEXT"};
    for (GlGroup group : {GlGroup::Multitexture, GlGroup::VertexBuffer, GlGroup::Framebuffer, GlGroup::Shader}) {
        for (const char* name : glGroupNames(group))
            expected.push_back(name);
    }
    EXPECT_EQ(lookedUp(), expected);

    EXPECT_EQ(glGroupNames(GlGroup::Multitexture).size(), 3u);
    EXPECT_EQ(glGroupNames(GlGroup::VertexBuffer).size(), 4u);
    EXPECT_EQ(glGroupNames(GlGroup::Framebuffer).size(), 17u);
    EXPECT_EQ(glGroupNames(GlGroup::Shader).size(), 70u);
    // The sequence above is built from glGroupNames itself, so a name dropped from a group would
    // go unnoticed there. The sizes and these fixed positions pin the lists independently.
    EXPECT_STREQ(glGroupNames(GlGroup::Framebuffer)[10], "glCheckFramebufferStatusEXT");
    EXPECT_STREQ(glGroupNames(GlGroup::Shader)[0], "glCreateProgramObjectARB");
    EXPECT_STREQ(glGroupNames(GlGroup::Shader)[69], "glVertexAttribPointer");

    for (const std::string& name : expected) {
        EXPECT_NE(glExtensionSlot(name.c_str()), nullptr) << name;
        // Comparing with the real driver's pointer catches a function stored in another name's
        // slot, which a check for null would miss.
        EXPECT_EQ(glExtensionSlot(name.c_str()), realGlDriver().lookup(name.c_str())) << name;
    }
}

// One extension set to try: `added` is what the driver advertises on top of the common base,
// `warns` whether the box and log line are expected.
struct ShaderModel3Case {
    const char* label;
    std::vector<std::string> added;
    bool warns;
};

TEST_F(StartupTest, ShaderModel3NeedsOneOfThreeNamesAndOnlyWarns)
{
    const ShaderModel3Case cases[] = {
        {"only ATI", {"GL_ATI_shader_texture_lod"}, false},
        {"only NV", {"GL_NV_vertex_program3"}, false},
        {"only ARB", {"GL_ARB_shader_texture_lod"}, false},
        {"none", {}, true},
    };
    for (const ShaderModel3Case& c : cases) {
        SCOPED_TRACE(c.label);
        FakeDriver fake;
        // Gives every case the same base without the ARB name. The "only ARB" case can still add
        // it back, because added names are appended after the removal filter has run.
        fake.removedExtensions = {"GL_ARB_shader_texture_lod"};
        fake.addedExtensions = c.added;
        installFakeDriver(fake);
        // Each case does a full start-up, so it gets targets of its own and destroys them at the
        // end of the loop, apart from the fixture's.
        RenderTargets local;
        initTargets(local, 64, 48);
        const std::string log = takeLog();
        const std::vector<Box> boxes = takeBoxes();

        // Start-up went on to the end either way.
        EXPECT_NE(local.screenTexture, 0u);
        EXPECT_NE(GlExtensions::glVertexAttribPointer, nullptr);
        if (c.warns) {
            // An ASSERT, because the lines below index boxes[0].
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, "Could not find support for Shader Model 3.0.\nPlease use better Graphics "
                                     "Hardware.");
            EXPECT_EQ(boxes[0].caption, "ERROR");
            EXPECT_EQ(boxes[0].icon, platform::BoxIcon::Warning);
            // No line break in its text, but the log ends every message's line.
            EXPECT_NE(log.find(kShaderModel3Line + "\nFSAA MultiSample"), std::string::npos) << log;
        } else {
            EXPECT_TRUE(boxes.empty());
            EXPECT_EQ(log.find("Shader Model 3.0"), std::string::npos) << log;
        }
        destroyTargets(local);
    }
}

// Multisampling needs the blit extension as well as its own, and lacking it is no reason to stop:
// no box appears and the targets are still made.
TEST_F(StartupTest, MultisampleWithoutBlitLogsFalseAndGoesOn)
{
    FakeDriver fake;
    fake.removedExtensions = {"GL_EXT_framebuffer_blit"};
    installFakeDriver(fake);
    const GlStartup found = initTargets(targets, 64, 48);

    EXPECT_NE(takeLog().find("FSAA MultiSample on framebuffers objects: 'false'\n"), std::string::npos);
    EXPECT_FALSE(found.multisampleSupported);
    // fakeLookup would have passed on the real driver's function, so a null slot means it was not
    // fetched for an extension that is not advertised.
    EXPECT_EQ(GlExtensions::glBlitFramebufferEXT, nullptr);
    EXPECT_NE(GlExtensions::glRenderbufferStorageMultisampleEXT, nullptr);
    EXPECT_TRUE(takeBoxes().empty());
    EXPECT_NE(targets.noiseTextures[24], 0u);
}

// Here both extensions are advertised but one function comes back null. That alone turns
// multisampling off, while the other function still gets its slot filled.
TEST_F(StartupTest, MultisampleFalseWhenAnAdvertisedEntryPointIsMissing)
{
    FakeDriver fake;
    fake.nullName = "glRenderbufferStorageMultisampleEXT";
    installFakeDriver(fake);
    const GlStartup found = initTargets(targets, 64, 48);

    EXPECT_NE(takeLog().find("'false'"), std::string::npos);
    EXPECT_FALSE(found.multisampleSupported);
    EXPECT_NE(GlExtensions::glBlitFramebufferEXT, nullptr);
}

TEST_F(StartupTest, MultitextureIsJudgedByItsLookupsAlone)
{
    FakeDriver fake;
    // Removes every extension with this word in its name, yet no box follows, since the three
    // functions can still be looked up.
    fake.removedExtensions = {"multitexture"};
    installFakeDriver(fake);
    initTargets(targets, 64, 48);
    EXPECT_TRUE(takeBoxes().empty());
    EXPECT_NE(GlExtensions::glActiveTextureARB, nullptr);
}

TEST_F(StartupTest, ExtensionNamesMatchAsSubstrings)
{
    // GL_ARB_shadow only as part of a longer name still passes.
    FakeDriver fake;
    fake.removedExtensions = {"GL_ARB_shadow"};
    // Contains the removed name itself, but survives because the filter applies only to the real
    // driver's names.
    fake.addedExtensions = {"GL_ARB_shadow_ambient"};
    installFakeDriver(fake);
    initTargets(targets, 64, 48);
    EXPECT_TRUE(takeBoxes().empty());
    EXPECT_NE(GlExtensions::glCreateProgramObjectARB, nullptr);
}

} // namespace
