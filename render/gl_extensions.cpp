/*
 * Fills the GlExtensions slots from the current driver, g_driver, and reports whether each group
 * came back whole. The name tables, the lookups and the null tests all expand from the same group
 * macros in the header, so an entry point added there reaches all three. A replacement driver has
 * to be set before a group is loaded, since loading is what copies addresses into the slots.
 */
#include "render/gl_extensions.h"

#include "platform/platform.h"
#include "render/gl_checks.h"

#include <cstring>

namespace {

// glGetString needs a current GL context.
const char* realExtensionString()
{
    return reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
}

void* realLookup(const char* name)
{
    return platform::getGlProcAddress(name);
}

GlDriver g_driver = {realExtensionString, realLookup};

// Turns each group entry into its quoted name and a comma, so the tables keep the lookup order.
#define M3917_GL_NAME(type, name) #name,
constexpr const char* kMultitextureNames[] = {M3917_GL_MULTITEXTURE_GROUP(M3917_GL_NAME)};
constexpr const char* kVertexBufferNames[] = {M3917_GL_VERTEX_BUFFER_GROUP(M3917_GL_NAME)};
constexpr const char* kFramebufferNames[] = {M3917_GL_FRAMEBUFFER_GROUP(M3917_GL_NAME)};
constexpr const char* kShaderNames[] = {M3917_GL_SHADER_GROUP(M3917_GL_NAME)};
constexpr const char* kBufferMappingNames[] = {M3917_GL_BUFFER_MAPPING_GROUP(M3917_GL_NAME)};
#undef M3917_GL_NAME

// Each group: every name looked up in order, then all slots tested, so a
// driver is always asked for the whole group.
#define M3917_GL_RESOLVE(type, name) GlExtensions::name = reinterpret_cast<type>(g_driver.lookup(#name));
// Chains onto the leading true: true && first slot != nullptr && second slot != nullptr, and so
// on. One null slot makes the group fail, but the slots that were found stay filled.
#define M3917_GL_PRESENT(type, name) &&GlExtensions::name != nullptr

bool loadMultitexture()
{
    M3917_GL_MULTITEXTURE_GROUP(M3917_GL_RESOLVE)
    return true M3917_GL_MULTITEXTURE_GROUP(M3917_GL_PRESENT);
}

bool loadVertexBuffer()
{
    M3917_GL_VERTEX_BUFFER_GROUP(M3917_GL_RESOLVE)
    return true M3917_GL_VERTEX_BUFFER_GROUP(M3917_GL_PRESENT);
}

bool loadFramebuffer()
{
    M3917_GL_FRAMEBUFFER_GROUP(M3917_GL_RESOLVE)
    return true M3917_GL_FRAMEBUFFER_GROUP(M3917_GL_PRESENT);
}

bool loadShader()
{
    M3917_GL_SHADER_GROUP(M3917_GL_RESOLVE)
    return true M3917_GL_SHADER_GROUP(M3917_GL_PRESENT);
}

bool loadBufferMapping()
{
    M3917_GL_BUFFER_MAPPING_GROUP(M3917_GL_RESOLVE)
    return true M3917_GL_BUFFER_MAPPING_GROUP(M3917_GL_PRESENT);
}

#undef M3917_GL_RESOLVE
#undef M3917_GL_PRESENT

} // namespace

GlDriver realGlDriver()
{
    return {realExtensionString, realLookup};
}

// The reference is to g_driver itself, so it shows later replacements; copy it to restore the
// driver afterwards.
const GlDriver& glDriver()
{
    return g_driver;
}

// Slots already filled keep their old addresses until they are loaded again.
void setGlDriver(const GlDriver& driver)
{
    g_driver = driver;
}

std::span<const char* const> glGroupNames(GlGroup group)
{
    switch (group) {
    case GlGroup::Multitexture: return kMultitextureNames;
    case GlGroup::VertexBuffer: return kVertexBufferNames;
    case GlGroup::Framebuffer: return kFramebufferNames;
    case GlGroup::Shader: return kShaderNames;
    case GlGroup::BufferMapping: return kBufferMappingNames;
    }
    // Reached only by a value outside the enumerators.
    return {};
}

bool loadGlGroup(GlGroup group)
{
    switch (group) {
    case GlGroup::Multitexture: return loadMultitexture();
    case GlGroup::VertexBuffer: return loadVertexBuffer();
    case GlGroup::Framebuffer: return loadFramebuffer();
    case GlGroup::Shader: return loadShader();
    case GlGroup::BufferMapping: return loadBufferMapping();
    }
    return false;
}

bool loadMultisampleSlots(const char* extensions)
{
    // Cleared first so that a second call with fewer extensions leaves no address from the earlier
    // one.
    GlExtensions::glRenderbufferStorageMultisampleEXT = nullptr;
    GlExtensions::glBlitFramebufferEXT = nullptr;
    // A lookup can return an address even for an unsupported function, as glXGetProcAddress may,
    // so the extension string decides first.
    if (hasExtension(extensions, "GL_EXT_framebuffer_multisample")) {
        GlExtensions::glRenderbufferStorageMultisampleEXT =
            reinterpret_cast<PFNGLRENDERBUFFERSTORAGEMULTISAMPLEEXTPROC>(
                g_driver.lookup("glRenderbufferStorageMultisampleEXT"));
    }
    if (hasExtension(extensions, "GL_EXT_framebuffer_blit")) {
        GlExtensions::glBlitFramebufferEXT =
            reinterpret_cast<PFNGLBLITFRAMEBUFFEREXTPROC>(g_driver.lookup("glBlitFramebufferEXT"));
    }
    return GlExtensions::glRenderbufferStorageMultisampleEXT != nullptr &&
           GlExtensions::glBlitFramebufferEXT != nullptr;
}

void* glExtensionSlot(const char* name)
{
    if (name == nullptr)
        return nullptr;
// The macro parameter is called slot because one called name would also replace the function's own
// argument inside strcmp.
#define M3917_GL_FIND(type, slot)                                                                                      \
    if (std::strcmp(name, #slot) == 0)                                                                                 \
        return reinterpret_cast<void*>(GlExtensions::slot);
    M3917_GL_ALL_SLOTS(M3917_GL_FIND)
#undef M3917_GL_FIND
    return nullptr;
}
