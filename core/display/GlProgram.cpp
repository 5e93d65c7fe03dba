// GLSL programs: compiling, linking, their logs and uniforms. The GL 2.0 entry points are exported by
// libGL itself, so their prototypes are all that is needed.
#define GL_GLEXT_PROTOTYPES 1
#include "core/display/GlProgram.h"

#include <GL/gl.h>

#include <vector>

namespace {

// The info log of a shader or a program, through the pair of queries of its kind.
std::string InfoLog(GLuint object, void (*length)(GLuint, GLenum, GLint*),
                    void (*text)(GLuint, GLsizei, GLsizei*, GLchar*))
{
    GLint n = 0;
    length(object, GL_INFO_LOG_LENGTH, &n);
    std::vector<char> log(size_t(n > 0 ? n : 0) + 1, '\0');
    if (n > 0)
        text(object, n, nullptr, log.data());
    return log.data();
}

// A compiled shader, or 0 with the log appended.
GLuint Compile(GLenum kind, const char* source, const char* what, std::string& log)
{
    const GLuint shader = glCreateShader(kind);
    if (!shader) {
        log += std::string(what) + " shader: the GL made no shader object\n";
        return 0;
    }
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE)
        return shader;
    log += std::string(what) + " shader: " + InfoLog(shader, glGetShaderiv, glGetShaderInfoLog) + "\n";
    glDeleteShader(shader);
    return 0;
}

} // namespace

bool CGlProgram::Build(const char* vertexSource, const char* fragmentSource, std::string& log)
{
    Release();
    log.clear();
    const GLuint vs = Compile(GL_VERTEX_SHADER, vertexSource, "vertex", log);
    const GLuint fs = vs ? Compile(GL_FRAGMENT_SHADER, fragmentSource, "fragment", log) : 0;
    const GLuint program = fs ? glCreateProgram() : 0;
    if (fs && !program)
        log += "the GL made no program object\n";
    GLint linked = GL_FALSE;
    if (program) {
        glAttachShader(program, vs);
        glAttachShader(program, fs);
        glLinkProgram(program);
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (linked != GL_TRUE)
            log += "link: " + InfoLog(program, glGetProgramiv, glGetProgramInfoLog) + "\n";
    }
    // The program keeps the compiled code: the shader objects are only flagged and go with it.
    if (vs)
        glDeleteShader(vs);
    if (fs)
        glDeleteShader(fs);
    if (linked != GL_TRUE) {
        if (program)
            glDeleteProgram(program);
        return false;
    }
    m_name = program;
    return true;
}

bool CGlProgram::Usable() const
{
    return m_name && glIsProgram(m_name) == GL_TRUE;
}

void CGlProgram::Release()
{
    if (m_name && glIsProgram(m_name) == GL_TRUE)
        glDeleteProgram(m_name);
    m_name = 0;
}

void CGlProgram::Begin()
{
    glGetIntegerv(GL_CURRENT_PROGRAM, &m_previous);
    glUseProgram(m_name);
}

void CGlProgram::End()
{
    glUseProgram(GLuint(m_previous));
}

int CGlProgram::Uniform(const char* name) const
{
    return m_name ? glGetUniformLocation(m_name, name) : -1;
}

void CGlProgram::Set(int location, int v)
{
    glUniform1i(location, v);
}
void CGlProgram::Set(int location, float v)
{
    glUniform1f(location, v);
}
void CGlProgram::Set(int location, float x, float y)
{
    glUniform2f(location, x, y);
}
void CGlProgram::Set(int location, float x, float y, float z)
{
    glUniform3f(location, x, y, z);
}
