#pragma once
// A linked shader program and its uniform locations. Shaders are written once for GLSL 330
// and GLSL ES 300: the header line (version, precision) is chosen for the context in use.

#include <string>

#include "platform/frontend/GlApi.h"

namespace cy {

/// Whether shaders are built for OpenGL ES (phones) rather than desktop OpenGL.
void SetGlslForEs(bool es);
bool GlslForEs();
/// "#version 330 core" or "#version 300 es" with default precisions, and a newline.
const char* GlslHeader();

class GlProgram {
public:
    GlProgram() = default;
    ~GlProgram();
    GlProgram(const GlProgram&) = delete;
    GlProgram& operator=(const GlProgram&) = delete;

    /// Compiles and links; attribute locations come from `layout(location = n)` in the source.
    /// False with the driver's message in `error`.
    bool Build(const char* name, const char* vertexBody, const char* fragmentBody, std::string* error);
    GLint Uniform(const char* name) const;
    void Use() const { gl::UseProgram(id_); }
    GLuint id() const { return id_; }

private:
    GLuint id_ = 0;
};

}  // namespace cy
