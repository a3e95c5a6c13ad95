/*
 * Takes the driver from its description to a filled set of function groups, one step after
 * another. startGl reads the extension string once and passes it to the steps that search it; the
 * shader step fetches its own. The shader model and multisample steps let start-up continue
 * whatever they find, while the others either return with their group loaded or go through
 * endStartup, which ends the process. The started flag is therefore set only after every required
 * group has loaded.
 */
#include "render/gl_startup.h"

#include "engine/lumarack.h"
#include "render/gl_checks.h"
#include "render/gl_extensions.h"

namespace {

const char* glText(GLenum name)
{
    // glGetString returns null on an error, for instance with no current context. The empty string
    // stands in for it because the result goes to a "%s", which must not be given a null pointer.
    const char* text = reinterpret_cast<const char*>(glGetString(name));
    return text != nullptr ? text : "";
}

// Shared by the failures that use the "ERROR" caption and the warning icon. The missing shader
// extensions call endStartup directly, since that box has a different caption and icon.
[[noreturn]] void boxAndExit(const char* text, int status)
{
    endStartup(text, "ERROR", platform::BoxIcon::Warning, status);
}

// Never set back to false here, so during a second startGl it still reads true from the first.
bool g_glStarted = false;

} // namespace

GlStartup startGl()
{
    GlStartup found;
    reportGlDriver();
    const char* extensions = glDriver().extensionString();
    warnWithoutShaderModel3(extensions);
    found.multisampleSupported = loadMultisampleOrNot(extensions);
    loadMultitextureOrExit();
    loadVertexBufferOrExit(extensions);
    loadFramebufferOrExit(extensions);
    loadShadersOrExit();
    g_glStarted = true;
    return found;
}

bool glStarted()
{
    return g_glStarted;
}

void endStartup(const char* text, const char* caption, platform::BoxIcon icon, int status)
{
    platform::messageBox(lrkGetHWND(), text, caption, icon);
    // The function is declared [[noreturn]] and the callers have no return after a failure, so
    // control must not come back from this call.
    platform::exitProcess(status);
}

void reportGlDriver()
{
    lrkMsg("GFX CARD Vendor: %s\n", glText(GL_VENDOR));
    lrkMsg("GFX CARD:        %s\n", glText(GL_RENDERER));
    lrkMsg("OPENGL Version:  %s\n", glText(GL_VERSION));
}

void warnWithoutShaderModel3(const char* extensions)
{
    if (hasShaderModel3(extensions))
        return;
    lrkMsg("No support for GL_NV_vertex_program3 or GL_ATI_shader_texture_lod. No support for "
           "Shader Model 3.0");
    platform::messageBox(lrkGetHWND(),
                         "Could not find support for Shader Model 3.0.\nPlease use better Graphics "
                         "Hardware.",
                         "ERROR", platform::BoxIcon::Warning);
}

bool loadMultisampleOrNot(const char* extensions)
{
    const bool supported = loadMultisampleSlots(extensions);
    lrkMsg("FSAA MultiSample on framebuffers objects: '%s'\n", supported ? "true" : "false");
    return supported;
}

void loadMultitextureOrExit()
{
    // No extension name is tested for this group; whether its functions load is the whole test.
    if (loadGlGroup(GlGroup::Multitexture))
        return;
    boxAndExit("Some needed OpenGL extensions could not be found.\nPlease update your video card "
               "drivers!\n\n[ext. funcs:glActiveTextureARB or glMultiTexCoord2fARB or "
               "glMultiTexCoord4fARB]",
               -1);
}

void loadVertexBufferOrExit(const char* extensions)
{
    if (!hasExtension(extensions, "GL_ARB_vertex_buffer_object")) {
        boxAndExit("Your graphics card doesn't support vertex buffer objects.\nTry updating your "
                   "video card drivers \n(GL_ARB_vertex_buffer_object extension was not found)",
                   -1);
    }
    // The extension can be listed while some function still fails to resolve, so the two cases are
    // tested apart and each box names its own cause.
    if (!loadGlGroup(GlGroup::VertexBuffer)) {
        boxAndExit("Your graphics card doesn't support vertex buffer objects.\nTry updating your "
                   "video card drivers \n(not all GL_ARB_vertex_buffer_object functions could be "
                   "fetched)",
                   -1);
    }
}

void loadFramebufferOrExit(const char* extensions)
{
    // Searched without the "GL_" prefix, as it always has been.
    if (!hasExtension(extensions, "EXT_framebuffer_object")) {
        boxAndExit("Your graphics card doesn't support framebufferobjects.\nTry updating your "
                   "video card drivers \n(EXT_framebuffer_object extension was not found)",
                   -1);
    }
    if (!loadGlGroup(GlGroup::Framebuffer)) {
        boxAndExit("Your graphics card doesn't support framebufferobjects.\nTry updating your "
                   "video card drivers \n(not all EXT_framebuffer_object functions could be "
                   "fetched)",
                   -1);
    }
}

void loadShadersOrExit()
{
    const char* extensions = glDriver().extensionString();
    // A null result means that nothing is missing. The name found is not shown; the box lists all
    // seven extensions whichever one is absent.
    if (firstMissingShaderExtension(extensions) != nullptr) {
        endStartup("Your graphics card doesn't support the needed extensions. \n\n"
                   "[GL_ARB_fragment_shader, GL_ARB_fragment_program, "
                   "GL_ARB_shading_language_100,\nGL_ARB_vertex_shader, GL_ARB_shader_objects, "
                   "GL_ARB_shadow, GL_ARB_depth_texture]",
                   "Error!", platform::BoxIcon::Error, 1);
    }
    if (!loadGlGroup(GlGroup::Shader)) {
        boxAndExit("Some needed OpenGL extensions functions could not be accessed.\nPlease update "
                   "your video card drivers!\n\n[Fragment & Vertex shaders functions]",
                   -1);
    }
}
