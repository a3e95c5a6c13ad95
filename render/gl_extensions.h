// gl_extensions.h: GlExtensions, the process-wide table of the OpenGL entry
// points beyond version 1.1, and the seam through which they are found.
//
// Every slot is named after its entry point and holds what the driver answered
// for that name, or null. All slots start null; the GL start-up (startGl) fills them
// once at start-up (after the engine made its GL context current) and nothing
// clears them. Every GL call beyond 1.1 above the engine (render/, demo/, host/
// and the tools) goes through a slot, e.g.
// GlExtensions::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0). The engine is
// linked beneath this library and cannot reach the table: it looks up the one
// entry point it needs, glGenerateMipmap for its textures, through
// platform::getGlProcAddress itself (engine/textures.cpp).
//
// The seam (GlDriver) is where the extension string and the name lookup come
// from: the real driver in the program, a replacement in tests that need a
// driver lacking something. Only the GL thread touches any of this.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <span>

// The entry-point groups, each in the order its names are looked up. A group
// is resolved completely before its slots are tested.
#define M3917_GL_MULTITEXTURE_GROUP(X)                                                                                 \
    X(PFNGLACTIVETEXTUREARBPROC, glActiveTextureARB)                                                                   \
    X(PFNGLMULTITEXCOORD2FARBPROC, glMultiTexCoord2fARB)                                                               \
    X(PFNGLMULTITEXCOORD4FARBPROC, glMultiTexCoord4fARB)

#define M3917_GL_VERTEX_BUFFER_GROUP(X)                                                                                \
    X(PFNGLGENBUFFERSARBPROC, glGenBuffersARB)                                                                         \
    X(PFNGLBINDBUFFERARBPROC, glBindBufferARB)                                                                         \
    X(PFNGLBUFFERDATAARBPROC, glBufferDataARB)                                                                         \
    X(PFNGLDELETEBUFFERSARBPROC, glDeleteBuffersARB)

#define M3917_GL_FRAMEBUFFER_GROUP(X)                                                                                  \
    X(PFNGLISRENDERBUFFEREXTPROC, glIsRenderbufferEXT)                                                                 \
    X(PFNGLBINDRENDERBUFFEREXTPROC, glBindRenderbufferEXT)                                                             \
    X(PFNGLDELETERENDERBUFFERSEXTPROC, glDeleteRenderbuffersEXT)                                                       \
    X(PFNGLGENRENDERBUFFERSEXTPROC, glGenRenderbuffersEXT)                                                             \
    X(PFNGLRENDERBUFFERSTORAGEEXTPROC, glRenderbufferStorageEXT)                                                       \
    X(PFNGLGETRENDERBUFFERPARAMETERIVEXTPROC, glGetRenderbufferParameterivEXT)                                         \
    X(PFNGLISFRAMEBUFFEREXTPROC, glIsFramebufferEXT)                                                                   \
    X(PFNGLBINDFRAMEBUFFEREXTPROC, glBindFramebufferEXT)                                                               \
    X(PFNGLDELETEFRAMEBUFFERSEXTPROC, glDeleteFramebuffersEXT)                                                         \
    X(PFNGLGENFRAMEBUFFERSEXTPROC, glGenFramebuffersEXT)                                                               \
    X(PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC, glCheckFramebufferStatusEXT)                                                 \
    X(PFNGLFRAMEBUFFERTEXTURE1DEXTPROC, glFramebufferTexture1DEXT)                                                     \
    X(PFNGLFRAMEBUFFERTEXTURE2DEXTPROC, glFramebufferTexture2DEXT)                                                     \
    X(PFNGLFRAMEBUFFERTEXTURE3DEXTPROC, glFramebufferTexture3DEXT)                                                     \
    X(PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC, glFramebufferRenderbufferEXT)                                               \
    X(PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVEXTPROC, glGetFramebufferAttachmentParameterivEXT)                       \
    X(PFNGLGENERATEMIPMAPEXTPROC, glGenerateMipmapEXT)

// Program objects go by their ARB names; deletion, queries, uniforms and
// vertex attributes by the OpenGL 2.0 names, so a driver must offer both sets.
#define M3917_GL_SHADER_GROUP(X)                                                                                       \
    X(PFNGLCREATEPROGRAMOBJECTARBPROC, glCreateProgramObjectARB)                                                       \
    X(PFNGLDELETEOBJECTARBPROC, glDeleteObjectARB)                                                                     \
    X(PFNGLCREATESHADEROBJECTARBPROC, glCreateShaderObjectARB)                                                         \
    X(PFNGLSHADERSOURCEARBPROC, glShaderSourceARB)                                                                     \
    X(PFNGLCOMPILESHADERARBPROC, glCompileShaderARB)                                                                   \
    X(PFNGLGETOBJECTPARAMETERIVARBPROC, glGetObjectParameterivARB)                                                     \
    X(PFNGLATTACHOBJECTARBPROC, glAttachObjectARB)                                                                     \
    X(PFNGLGETINFOLOGARBPROC, glGetInfoLogARB)                                                                         \
    X(PFNGLLINKPROGRAMARBPROC, glLinkProgramARB)                                                                       \
    X(PFNGLUSEPROGRAMOBJECTARBPROC, glUseProgramObjectARB)                                                             \
    X(PFNGLGETUNIFORMLOCATIONARBPROC, glGetUniformLocationARB)                                                         \
    X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)                                                                         \
    X(PFNGLDELETESHADERPROC, glDeleteShader)                                                                           \
    X(PFNGLISPROGRAMPROC, glIsProgram)                                                                                 \
    X(PFNGLISSHADERPROC, glIsShader)                                                                                   \
    X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog)                                                                 \
    X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog)                                                                   \
    X(PFNGLUNIFORM4FPROC, glUniform4f)                                                                                 \
    X(PFNGLUNIFORM3FPROC, glUniform3f)                                                                                 \
    X(PFNGLUNIFORM1FPROC, glUniform1f)                                                                                 \
    X(PFNGLUNIFORM1IPROC, glUniform1i)                                                                                 \
    X(PFNGLGETUNIFORMFVARBPROC, glGetUniformfvARB)                                                                     \
    X(PFNGLGETUNIFORMIVARBPROC, glGetUniformivARB)                                                                     \
    X(PFNGLUNIFORM2IPROC, glUniform2i)                                                                                 \
    X(PFNGLUNIFORM3IPROC, glUniform3i)                                                                                 \
    X(PFNGLUNIFORM4IPROC, glUniform4i)                                                                                 \
    X(PFNGLUNIFORM1FVPROC, glUniform1fv)                                                                               \
    X(PFNGLUNIFORM2FVPROC, glUniform2fv)                                                                               \
    X(PFNGLUNIFORM3FVPROC, glUniform3fv)                                                                               \
    X(PFNGLUNIFORM4FVPROC, glUniform4fv)                                                                               \
    X(PFNGLUNIFORM1IVPROC, glUniform1iv)                                                                               \
    X(PFNGLUNIFORM2IVPROC, glUniform2iv)                                                                               \
    X(PFNGLUNIFORM3IVPROC, glUniform3iv)                                                                               \
    X(PFNGLUNIFORM4IVPROC, glUniform4iv)                                                                               \
    X(PFNGLUNIFORMMATRIX2FVPROC, glUniformMatrix2fv)                                                                   \
    X(PFNGLUNIFORMMATRIX3FVPROC, glUniformMatrix3fv)                                                                   \
    X(PFNGLUNIFORMMATRIX4FVPROC, glUniformMatrix4fv)                                                                   \
    X(PFNGLVALIDATEPROGRAMPROC, glValidateProgram)                                                                     \
    X(PFNGLVERTEXATTRIB1DPROC, glVertexAttrib1d)                                                                       \
    X(PFNGLVERTEXATTRIB1DVPROC, glVertexAttrib1dv)                                                                     \
    X(PFNGLVERTEXATTRIB1FPROC, glVertexAttrib1f)                                                                       \
    X(PFNGLVERTEXATTRIB1FVPROC, glVertexAttrib1fv)                                                                     \
    X(PFNGLVERTEXATTRIB1SPROC, glVertexAttrib1s)                                                                       \
    X(PFNGLVERTEXATTRIB1SVPROC, glVertexAttrib1sv)                                                                     \
    X(PFNGLVERTEXATTRIB2DPROC, glVertexAttrib2d)                                                                       \
    X(PFNGLVERTEXATTRIB2DVPROC, glVertexAttrib2dv)                                                                     \
    X(PFNGLVERTEXATTRIB2FPROC, glVertexAttrib2f)                                                                       \
    X(PFNGLVERTEXATTRIB2FVPROC, glVertexAttrib2fv)                                                                     \
    X(PFNGLVERTEXATTRIB2SPROC, glVertexAttrib2s)                                                                       \
    X(PFNGLVERTEXATTRIB2SVPROC, glVertexAttrib2sv)                                                                     \
    X(PFNGLVERTEXATTRIB3DPROC, glVertexAttrib3d)                                                                       \
    X(PFNGLVERTEXATTRIB3DVPROC, glVertexAttrib3dv)                                                                     \
    X(PFNGLVERTEXATTRIB3FPROC, glVertexAttrib3f)                                                                       \
    X(PFNGLVERTEXATTRIB3FVPROC, glVertexAttrib3fv)                                                                     \
    X(PFNGLVERTEXATTRIB3SPROC, glVertexAttrib3s)                                                                       \
    X(PFNGLVERTEXATTRIB3SVPROC, glVertexAttrib3sv)                                                                     \
    X(PFNGLVERTEXATTRIB4NBVPROC, glVertexAttrib4Nbv)                                                                   \
    X(PFNGLVERTEXATTRIB4NIVPROC, glVertexAttrib4Niv)                                                                   \
    X(PFNGLVERTEXATTRIB4NSVPROC, glVertexAttrib4Nsv)                                                                   \
    X(PFNGLVERTEXATTRIB4NUBPROC, glVertexAttrib4Nub)                                                                   \
    X(PFNGLVERTEXATTRIB4NUBVPROC, glVertexAttrib4Nubv)                                                                 \
    X(PFNGLVERTEXATTRIB4NUIVPROC, glVertexAttrib4Nuiv)                                                                 \
    X(PFNGLVERTEXATTRIB4NUSVPROC, glVertexAttrib4Nusv)                                                                 \
    X(PFNGLVERTEXATTRIB4BVPROC, glVertexAttrib4bv)                                                                     \
    X(PFNGLVERTEXATTRIB4DPROC, glVertexAttrib4d)                                                                       \
    X(PFNGLVERTEXATTRIB4DVPROC, glVertexAttrib4dv)                                                                     \
    X(PFNGLVERTEXATTRIB4FPROC, glVertexAttrib4f)                                                                       \
    X(PFNGLVERTEXATTRIB4FVPROC, glVertexAttrib4fv)                                                                     \
    X(PFNGLVERTEXATTRIB4IVPROC, glVertexAttrib4iv)                                                                     \
    X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)

// Mapping a buffer object into memory: the capture tool reads frames back
// through pixel-pack buffers. The show itself never maps one, so its start-up
// does not load or require this group; the capture tool loads it itself.
#define M3917_GL_BUFFER_MAPPING_GROUP(X)                                                                               \
    X(PFNGLMAPBUFFERARBPROC, glMapBufferARB)                                                                           \
    X(PFNGLUNMAPBUFFERARBPROC, glUnmapBufferARB)

// Optional: null unless the extension is advertised and the lookup succeeds.
#define M3917_GL_MULTISAMPLE_SLOTS(X)                                                                                  \
    X(PFNGLRENDERBUFFERSTORAGEMULTISAMPLEEXTPROC, glRenderbufferStorageMultisampleEXT)                                 \
    X(PFNGLBLITFRAMEBUFFEREXTPROC, glBlitFramebufferEXT)

#define M3917_GL_ALL_SLOTS(X)                                                                                          \
    M3917_GL_MULTISAMPLE_SLOTS(X)                                                                                      \
    M3917_GL_MULTITEXTURE_GROUP(X)                                                                                     \
    M3917_GL_VERTEX_BUFFER_GROUP(X)                                                                                    \
    M3917_GL_FRAMEBUFFER_GROUP(X)                                                                                      \
    M3917_GL_SHADER_GROUP(X)                                                                                           \
    M3917_GL_BUFFER_MAPPING_GROUP(X)

struct GlExtensions {
#define M3917_GL_DECLARE_SLOT(type, name) static inline type name = nullptr;
    M3917_GL_ALL_SLOTS(M3917_GL_DECLARE_SLOT)
#undef M3917_GL_DECLARE_SLOT
};

// Where the extension string and the entry points come from.
struct GlDriver {
    // The GL_EXTENSIONS string (may be null on a broken driver).
    const char* (*extensionString)();
    // The address of the entry point of that name, or null.
    void* (*lookup)(const char* name);
};

// glGetString(GL_EXTENSIONS) and platform::getGlProcAddress.
GlDriver realGlDriver();
// The driver the checks use: the real one unless a test replaced it.
const GlDriver& glDriver();
void setGlDriver(const GlDriver& driver);

enum class GlGroup { Multitexture, VertexBuffer, Framebuffer, Shader, BufferMapping };

// The names of a group in lookup order.
std::span<const char* const> glGroupNames(GlGroup group);
// Looks every name of the group up through glDriver(), in order, into its
// slots; true when no slot of the group came back null.
bool loadGlGroup(GlGroup group);
// Both optional slots set to null, then each looked up if its extension occurs
// in `extensions`. True when both are non-null.
bool loadMultisampleSlots(const char* extensions);

// The current value of the slot with that entry point's name, or null (also
// for a name that has no slot). For tests and diagnostics.
void* glExtensionSlot(const char* name);
