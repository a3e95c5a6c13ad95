// Every way RenderTargets::init ends the process, on real Mesa with the
// driver replaced where it has everything: the box (text, caption, icon), the
// exit status, and what is and is not logged. Each case runs in a re-executed
// child that starts its own engine, so the parent never opens a window.
#include "gl_support.h"

#include "render/gl_extensions.h"
#include "render/render_targets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

using namespace rendertest;
using ::testing::AllOf;
using ::testing::ExitedWithCode;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Exit status -1 as the process's status byte.
constexpr int kMinusOne = 255;

// Runs in the child process. Log and boxes must go to stderr because that is the only output the
// EXPECT_EXIT matchers see, and the redirect has to follow startEngine, which installs the
// capturing sinks itself. The fake must be in place before initTargets, where startGl makes its
// checks and lookups. If no check ends the process, the function returns and EXPECT_EXIT fails.
void initWith(const FakeDriver& fake)
{
    startEngine("render-death", {});
    sendLogAndBoxesToStderr();
    installFakeDriver(fake);
    RenderTargets targets;
    initTargets(targets, 64, 48);
}

// The name is matched as a substring of each advertised extension, so "EXT_framebuffer_object"
// also takes out GL_EXT_framebuffer_object but leaves GL_ARB_framebuffer_object. Lookups still
// reach the real driver, so a failure comes from the extension string alone.
FakeDriver withoutExtension(const char* name)
{
    FakeDriver fake;
    fake.removedExtensions = {name};
    return fake;
}

// The extension string stays complete here, so a failure comes from the null pointer alone.
// Printing the lookups lets a test tell from stderr how far start-up got before it ended.
FakeDriver withNullLookup(const char* name)
{
    FakeDriver fake;
    fake.nullName = name;
    fake.printLookups = true;
    return fake;
}

// Includes the "BOX ERROR warning" line and the closing "END BOX", so finding it with HasSubstr
// checks the whole text and not just its start.
std::string warningBox(const std::string& text)
{
    return boxAsPrinted(text, "ERROR", platform::BoxIcon::Warning);
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
int count(const std::string& text, const std::string& part)
{
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// One text serves the whole group, so it is the same whichever of the three lookups fails.
const std::string kMultitextureBox =
    "Some needed OpenGL extensions could not be found.\nPlease update your video card "
    "drivers!\n\n[ext. funcs:glActiveTextureARB or glMultiTexCoord2fARB or glMultiTexCoord4fARB]";
const std::string kVertexBufferAbsentBox =
    "Your graphics card doesn't support vertex buffer objects.\nTry updating your video card "
    "drivers \n(GL_ARB_vertex_buffer_object extension was not found)";
// Differs from the absent-extension text only in its last line, which is how the tests tell a
// failed lookup from a missing extension.
const std::string kVertexBufferFunctionsBox =
    "Your graphics card doesn't support vertex buffer objects.\nTry updating your video card "
    "drivers \n(not all GL_ARB_vertex_buffer_object functions could be fetched)";
const std::string kFramebufferAbsentBox =
    "Your graphics card doesn't support framebufferobjects.\nTry updating your video card "
    "drivers \n(EXT_framebuffer_object extension was not found)";
const std::string kFramebufferFunctionsBox =
    "Your graphics card doesn't support framebufferobjects.\nTry updating your video card "
    "drivers \n(not all EXT_framebuffer_object functions could be fetched)";
// Lists all seven names whichever is missing, so the box alone does not tell which check failed.
const std::string kShaderExtensionsBox =
    "Your graphics card doesn't support the needed extensions. \n\n[GL_ARB_fragment_shader, "
    "GL_ARB_fragment_program, GL_ARB_shading_language_100,\nGL_ARB_vertex_shader, "
    "GL_ARB_shader_objects, GL_ARB_shadow, GL_ARB_depth_texture]";
const std::string kShaderFunctionsBox =
    "Some needed OpenGL extensions functions could not be accessed.\nPlease update your video "
    "card drivers!\n\n[Fragment & Vertex shaders functions]";
// Unlike the other boxes here, this one is a warning that start-up survives.
const std::string kShaderModel3Box =
    "Could not find support for Shader Model 3.0.\nPlease use better Graphics Hardware.";

class StartupDeathTest : public ::testing::Test {
protected:
    // The threadsafe style runs the test binary again for each EXPECT_EXIT instead of only
    // forking, so the child has no engine or GL state from the parent. The child runs the test
    // body from its top to reach its own statement, so locals set up before it exist there too.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(StartupDeathTest, NullMultitextureEntryPoint)
{
    // The whole group is still looked up, and nothing after it.
    EXPECT_EXIT(initWith(withNullLookup("glActiveTextureARB")), ExitedWithCode(kMinusOne),
                AllOf(HasSubstr(warningBox(kMultitextureBox)), HasSubstr("lookup glMultiTexCoord4fARB"),
                      Not(HasSubstr("lookup glGenBuffersARB"))));
    // The last name of the group gives the same box as the first.
    EXPECT_EXIT(initWith(withNullLookup("glMultiTexCoord4fARB")), ExitedWithCode(kMinusOne),
                HasSubstr(warningBox(kMultitextureBox)));
}

// The second matcher shows that start-up ends at the missing extension and does not go on to
// report the functions as well.
TEST_F(StartupDeathTest, VertexBufferExtensionAbsent)
{
    EXPECT_EXIT(initWith(withoutExtension("GL_ARB_vertex_buffer_object")), ExitedWithCode(kMinusOne),
                AllOf(HasSubstr(warningBox(kVertexBufferAbsentBox)), Not(HasSubstr(kVertexBufferFunctionsBox))));
}

// glDeleteBuffersARB is still looked up after the null glBindBufferARB, so the group is judged
// only once it is complete. glIsRenderbufferEXT belongs to the next group, which must not be
// started.
TEST_F(StartupDeathTest, NullVertexBufferEntryPoint)
{
    EXPECT_EXIT(initWith(withNullLookup("glBindBufferARB")), ExitedWithCode(kMinusOne),
                AllOf(HasSubstr(warningBox(kVertexBufferFunctionsBox)), HasSubstr("lookup glDeleteBuffersARB"),
                      Not(HasSubstr("lookup glIsRenderbufferEXT"))));
}

TEST_F(StartupDeathTest, FramebufferObjectExtensionAbsent)
{
    EXPECT_EXIT(initWith(withoutExtension("EXT_framebuffer_object")), ExitedWithCode(kMinusOne),
                HasSubstr(warningBox(kFramebufferAbsentBox)));
}

TEST_F(StartupDeathTest, NullFramebufferObjectEntryPoint)
{
    // glCreateProgramObjectARB is the first name of the shader group, so its absence from stderr
    // shows that group was never begun.
    EXPECT_EXIT(
        initWith(withNullLookup("glGenerateMipmapEXT")), ExitedWithCode(kMinusOne),
        AllOf(HasSubstr(warningBox(kFramebufferFunctionsBox)), Not(HasSubstr("lookup glCreateProgramObjectARB"))));
}

// This check differs from the others in three ways: status 1 instead of 255, the caption "Error!"
// and the error icon.
TEST_F(StartupDeathTest, ShaderExtensionAbsentIsAnErrorBoxWithStatusOne)
{
    for (const char* name : {"GL_ARB_fragment_shader", "GL_ARB_shading_language_100", "GL_ARB_depth_texture"}) {
        SCOPED_TRACE(name);
        EXPECT_EXIT(initWith(withoutExtension(name)), ExitedWithCode(1),
                    HasSubstr(boxAsPrinted(kShaderExtensionsBox, "Error!", platform::BoxIcon::Error)));
    }
}

TEST_F(StartupDeathTest, SeveralShaderExtensionsAbsentShowOneBox)
{
    FakeDriver fake;
    fake.removedExtensions = {"GL_ARB_vertex_shader", "GL_ARB_shadow", "GL_ARB_shader_objects"};
    // The trailing space in "BOX " matters: it matches a box's opening line but not "END BOX",
    // which is followed by a line break. One box therefore counts as 1, and a second box of any
    // text would make it 2.
    EXPECT_EXIT(initWith(fake), ExitedWithCode(1), ::testing::Truly([](const std::string& err) {
                    return count(err, "BOX ") == 1 && count(err, kShaderExtensionsBox) == 1;
                }));
}

TEST_F(StartupDeathTest, NullShaderEntryPoint)
{
    for (const char* name : {"glCreateProgramObjectARB", "glIsShader", "glVertexAttribPointer"}) {
        SCOPED_TRACE(name);
        // glVertexAttribPointer ends the shader group, so seeing it shows the group is completed
        // even when its first name is null. It is also printed when it is the null one itself,
        // because fakeLookup prints before it returns null.
        EXPECT_EXIT(initWith(withNullLookup(name)), ExitedWithCode(kMinusOne),
                    AllOf(HasSubstr(warningBox(kShaderFunctionsBox)), HasSubstr("lookup glVertexAttribPointer")));
    }
}

TEST_F(StartupDeathTest, AWeakCardShowsTheShaderModelWarningThenTheFailure)
{
    FakeDriver fake;
    fake.removedExtensions = {"GL_ARB_shader_texture_lod", "GL_ARB_vertex_buffer_object"};
    // A single substring covers both boxes and the line between them, so it fixes their order and
    // also that nothing else is printed in between. The warning must not end the process, or the
    // vertex buffer check would never be reached.
    EXPECT_EXIT(initWith(fake), ExitedWithCode(kMinusOne),
                HasSubstr("No support for GL_NV_vertex_program3 or GL_ATI_shader_texture_lod. No "
                          "support for Shader Model 3.0\n" +
                          warningBox(kShaderModel3Box) + "FSAA MultiSample on framebuffers objects: 'true'\n" +
                          warningBox(kVertexBufferAbsentBox)));
}

TEST_F(StartupDeathTest, FailedChecksLogNothingOfTheirOwn)
{
    // After the driver report and the multisample line, only the box.
    EXPECT_EXIT(initWith(withoutExtension("EXT_framebuffer_object")), ExitedWithCode(kMinusOne),
                HasSubstr("FSAA MultiSample on framebuffers objects: 'true'\n" + warningBox(kFramebufferAbsentBox)));
}

TEST_F(StartupDeathTest, UnsupportedWindowFramebufferShowsTheBoxAndEndsWithOne)
{
    FakeDriver fake;
    // The status is faked by replacing only glCheckFramebufferStatusEXT; the other entry points
    // are still the real driver's.
    fake.framebufferStatus = GL_FRAMEBUFFER_UNSUPPORTED_EXT;
    EXPECT_EXIT(initWith(fake), ExitedWithCode(1),
                HasSubstr(warningBox("GL_FRAMEBUFFER_UNSUPPORTED_EXT! \n\nYour GFX cards current "
                                     "drivers do not support\nFrameBufferObjects extension. "
                                     "Please, upgrade your graphics card drivers.")));
}

TEST_F(StartupDeathTest, OtherWindowFramebufferStatusEndsWithOneAndOneLogLine)
{
    FakeDriver fake;
    fake.framebufferStatus = GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT;
    EXPECT_EXIT(initWith(fake), ExitedWithCode(1),
                AllOf(HasSubstr("RenderTargets::init(): window framebuffer status 0x8CD6 "
                                "(GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT), not complete; ending\n"),
                      Not(HasSubstr("BOX "))));
    // A value without a known name must still be reported, in hexadecimal and marked as unknown.
    fake.framebufferStatus = 0x1234;
    EXPECT_EXIT(initWith(fake), ExitedWithCode(1), HasSubstr("window framebuffer status 0x1234 (unknown status)"));
}

// Takes the place of the real entry point in the GlExtensions slot, so it must keep that
// signature; the target is ignored.
GLenum unsupported(GLenum)
{
    return GL_FRAMEBUFFER_UNSUPPORTED_EXT;
}

// Start-up runs on the real driver first, and only then is the status slot replaced. Faking the
// status from the start would end the process in RenderTargets::init, before either call below. A
// null label goes through bindScreenFBO, which supplies its own name as the label.
void bindUnsupported(const char* label)
{
    startEngine("render-death", {});
    sendLogAndBoxesToStderr();
    RenderTargets targets;
    initTargets(targets, 64, 48);
    GlExtensions::glCheckFramebufferStatusEXT = unsupported;
    if (label == nullptr)
        targets.bindScreenFBO(targets.screenTexture);
    else
        targets.checkFramebufferStatus(label);
}

// Not the text that init shows for its window framebuffer: the line breaks differ, there is more
// advice, and the label is quoted at the end.
std::string unsupportedBox(const std::string& label)
{
    return warningBox("GL_FRAMEBUFFER_UNSUPPORTED_EXT! \n\nYour GFX cards current drivers do not "
                      "support FrameBufferObjects extension. \nPlease, upgrade your graphics card "
                      "drivers.\nIf newest drivers won't help you need to use other graphics "
                      "cards.\n\nDebug info: '" +
                      label + "'");
}

TEST_F(StartupDeathTest, UnsupportedBoundFramebufferLogsThenShowsTheLabelledBox)
{
    EXPECT_EXIT(bindUnsupported(nullptr), ExitedWithCode(1),
                HasSubstr("bindScreenFBO: GL_FRAMEBUFFER_UNSUPPORTED_EXT - Framebuffer not "
                          "supported\n" +
                          unsupportedBox("bindScreenFBO")));
    // A long label makes the text longer than any small fixed buffer.
    static const std::string longLabel(400, 'x');
    // The label comes last in the text, so the closing quote and "END BOX" after its 400
    // characters are found only if nothing was cut off.
    EXPECT_EXIT(bindUnsupported(longLabel.c_str()), ExitedWithCode(1), HasSubstr(unsupportedBox(longLabel)));
}

} // namespace
