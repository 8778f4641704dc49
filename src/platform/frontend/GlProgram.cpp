/*
 * Compiles a vertex and a fragment shader, each with a version header in front, and links them
 * into a program. The header follows a flag shared by all programs, so SetGlslForEs has to run
 * before Build; a later change does not touch programs already built. Build replaces the held
 * program only after linking has succeeded, so a failed rebuild leaves the earlier one usable.
 */
#include "platform/frontend/GlProgram.h"

#include <vector>

namespace cy {

namespace {
bool g_es = false;

GLuint Compile(GLenum type, const char* body, std::string* error, const char* name) {
    const GLuint s = gl::CreateShader(type);
    // GLSL accepts only comments and white space before #version, so the header goes first and a
    // body must not bring its own.
    const char* parts[2] = {GlslHeader(), body};
    gl::ShaderSource(s, 2, parts, nullptr);
    gl::CompileShader(s);
    GLint ok = 0;
    gl::GetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint len = 0;
        gl::GetShaderiv(s, GL_INFO_LOG_LENGTH, &len);
        // At least one zeroed byte, so an empty log still reads as a terminated string.
        std::vector<char> log(static_cast<std::size_t>(len > 1 ? len : 1));
        gl::GetShaderInfoLog(s, len, nullptr, log.data());
        if (error) *error = std::string(name) + (type == GL_VERTEX_SHADER ? " vertex" : " fragment") + " shader: " + log.data();
        gl::DeleteShader(s);
        return 0;
    }
    return s;
}
}  // namespace

void SetGlslForEs(bool es) { g_es = es; }
bool GlslForEs() { return g_es; }

const char* GlslHeader() {
    return g_es ? "#version 300 es\nprecision highp float;\nprecision mediump sampler2D;\n" : "#version 330 core\n";
}

GlProgram::~GlProgram() {
    if (id_ && gl::DeleteProgram) gl::DeleteProgram(id_);
}

bool GlProgram::Build(const char* name, const char* vertexBody, const char* fragmentBody, std::string* error) {
    const GLuint vs = Compile(GL_VERTEX_SHADER, vertexBody, error, name);
    if (!vs) return false;
    const GLuint fs = Compile(GL_FRAGMENT_SHADER, fragmentBody, error, name);
    if (!fs) {
        gl::DeleteShader(vs);
        return false;
    }
    const GLuint p = gl::CreateProgram();
    gl::AttachShader(p, vs);
    gl::AttachShader(p, fs);
    gl::LinkProgram(p);
    // An attached shader is only marked for deletion here and goes away with the program.
    gl::DeleteShader(vs);
    gl::DeleteShader(fs);
    GLint ok = 0;
    gl::GetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        GLint len = 0;
        gl::GetProgramiv(p, GL_INFO_LOG_LENGTH, &len);
        std::vector<char> log(static_cast<std::size_t>(len > 1 ? len : 1));
        gl::GetProgramInfoLog(p, len, nullptr, log.data());
        if (error) *error = std::string(name) + " program: " + log.data();
        gl::DeleteProgram(p);
        return false;
    }
    if (id_) gl::DeleteProgram(id_);
    id_ = p;
    return true;
}

GLint GlProgram::Uniform(const char* name) const { return gl::GetUniformLocation(id_, name); }

}  // namespace cy
