// shader_program.h: ShaderProgram, one compiled and linked GLSL program with
// its uniform setters, and printInfoLog.
//
// Built once at start-up by ShaderManager::init and never destroyed; the effect
// binds programs and sets uniforms every frame. Compile and link problems are
// logged (the info log, "<name>, <log>") and leave `linked` false; what
// stands in for such a program is the caller's choice (ShaderManager builds
// a stand-in). A text too long for the compiler, or whose macros would
// expand without bound, never reaches the driver (see program_text.h) and
// leaves `linked` false. A missing uniform is logged once per name.
// Every GL call goes through GlExtensions, so the GL start-up (startGl) must have run.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <set>
#include <string>

class ShaderProgram {
public:
    // `name` is not copied and must outlive the program (a constant string);
    // `vertexSource` null makes a fragment-only program over fixed-function
    // vertex processing. Leaves the program current when it linked.
    void build(const char* name, const char* fragmentSource, const char* vertexSource);
    // Deletes the GL objects of a build, so that the object can be built
    // again (a program that did not link, before its stand-in is built).
    void discard();

    void bind();
    // Makes no program current, whatever program it is called on.
    static void unbind();

    // On the current program (bind it first). False when the program has no
    // active uniform of that name, with a log line the first time for that
    // name; the location is asked anew on every call.
    bool setUniform1f(const char* uniform, float value);
    bool setUniform1i(const char* uniform, int value);
    // The location, or -1 (logging "ERROR: can't find uniform variable" the
    // first time for that name).
    GLint getUniformLocation(const char* uniform);

    bool built = false;
    bool linked = false; // the last build compiled and linked
    // Why the last build did not link: the text's refusal or the compiler's
    // and linker's info logs; empty when it linked.
    std::string problem;
    const char* name = nullptr;
    GLhandleARB vertexShader = 0;
    GLhandleARB fragmentShader = 0;
    GLhandleARB program = 0;
    std::set<std::string> missingUniforms; // already logged as not found
};

// Logs "<name>, <info log>" for a shader or program object when its info log
// is not empty (at most 1023 characters of it).
void printInfoLog(GLhandleARB object, const char* name);
// The info log of a shader or program object (at most 1023 characters).
std::string infoLogText(GLhandleARB object);
