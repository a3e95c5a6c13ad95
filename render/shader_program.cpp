#include "render/shader_program.h"

#include "engine/lumarack.h"
#include "render/gl_extensions.h"
#include "render/program_text.h"

#include <algorithm>
#include <string>

namespace {

GLhandleARB compileShader(GLenum type, const char* source, const char* name)
{
    const GLhandleARB shader = GlExtensions::glCreateShaderObjectARB(type);
    GlExtensions::glShaderSourceARB(shader, 1, &source, nullptr);
    GlExtensions::glCompileShaderARB(shader);
    printInfoLog(shader, name);
    return shader;
}

} // namespace

void ShaderProgram::build(const char* programName, const char* fragmentSource, const char* vertexSource)
{
    name = programName;
    missingUniforms.clear();
    // Checked before the driver sees it: the compiler runs on this thread
    // for as long as a text takes, and a hostile one takes forever.
    // The whole text: an archive's file may hold a NUL, which the driver
    // would take as the text's end.
    const auto whole = [](const char* source) {
        return source != nullptr ? program_text::problem(std::string_view(source, lrkGetTextLength(source)))
                                 : program_text::problem(source);
    };
    std::string problem = whole(fragmentSource);
    if (problem.empty() && vertexSource != nullptr)
        problem = whole(vertexSource);
    if (!problem.empty()) {
        lrkMsg("%s, the program text is refused: %s\n", name, problem.c_str());
        program = GlExtensions::glCreateProgramObjectARB();
        linked = false;
        this->problem = "the program text is refused: " + problem;
        built = true;
        return;
    }
    program = GlExtensions::glCreateProgramObjectARB();
    if (vertexSource != nullptr)
        vertexShader = compileShader(GL_VERTEX_SHADER_ARB, vertexSource, name);
    fragmentShader = compileShader(GL_FRAGMENT_SHADER_ARB, fragmentSource, name);

    if (vertexSource != nullptr)
        GlExtensions::glAttachObjectARB(program, vertexShader);
    GlExtensions::glAttachObjectARB(program, fragmentShader);
    GlExtensions::glLinkProgramARB(program);
    printInfoLog(program, name);

    GLint status = 0;
    GlExtensions::glGetObjectParameterivARB(program, GL_OBJECT_LINK_STATUS_ARB, &status);
    linked = status != 0;
    this->problem.clear();
    if (!linked) {
        this->problem = infoLogText(fragmentShader);
        if (vertexSource != nullptr)
            this->problem = infoLogText(vertexShader) + this->problem;
        if (this->problem.empty())
            this->problem = infoLogText(program);
        if (this->problem.empty())
            this->problem = "the program does not link";
    }
    // Making a program that did not link current is a GL error, and leaves
    // the previous program current; the caller decides what stands in.
    if (linked)
        GlExtensions::glUseProgramObjectARB(program);
    built = true;
}

void ShaderProgram::discard()
{
    for (GLhandleARB* object : {&vertexShader, &fragmentShader, &program}) {
        if (*object != 0)
            GlExtensions::glDeleteObjectARB(*object);
        *object = 0;
    }
    linked = false;
    built = false;
}

void ShaderProgram::bind()
{
    GlExtensions::glUseProgramObjectARB(program);
}

void ShaderProgram::unbind()
{
    GlExtensions::glUseProgramObjectARB(0);
}

bool ShaderProgram::setUniform1f(const char* uniform, float value)
{
    const GLint location = getUniformLocation(uniform);
    if (location == -1)
        return false;
    GlExtensions::glUniform1f(location, value);
    return true;
}

bool ShaderProgram::setUniform1i(const char* uniform, int value)
{
    const GLint location = getUniformLocation(uniform);
    if (location == -1)
        return false;
    GlExtensions::glUniform1i(location, value);
    return true;
}

GLint ShaderProgram::getUniformLocation(const char* uniform)
{
    const GLint location = GlExtensions::glGetUniformLocationARB(program, uniform);
    // Logged once per name: the effect sets every uniform on every frame, so
    // a scene program whose compiler dropped one would fill the log.
    if (location == -1 && missingUniforms.insert(uniform != nullptr ? uniform : "").second)
        lrkMsg("ERROR: can't find uniform variable %s from %s\n", uniform, name);
    return location;
}

std::string infoLogText(GLhandleARB object)
{
    char text[1024] = {};
    GLsizei length = 0;
    if (GlExtensions::glIsShader(object))
        GlExtensions::glGetShaderInfoLog(object, sizeof text, &length, text);
    else
        GlExtensions::glGetProgramInfoLog(object, sizeof text, &length, text);
    return std::string(text, static_cast<std::size_t>(std::clamp<GLsizei>(length, 0, sizeof text - 1)));
}

void printInfoLog(GLhandleARB object, const char* name)
{
    char text[1024] = {};
    GLsizei length = 0;
    if (GlExtensions::glIsShader(object))
        GlExtensions::glGetShaderInfoLog(object, sizeof text, &length, text);
    else
        GlExtensions::glGetProgramInfoLog(object, sizeof text, &length, text);
    if (length > 0)
        lrkMsg("%s, %s", name, text);
}
