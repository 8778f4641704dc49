/*
 * Declares a table of OpenGL function pointers from one macro list, so the type, the short C++
 * name and the exported symbol of a function are written in a single place. The list is expanded
 * here into extern declarations, and in GlApi.cpp into null definitions and into the lookups
 * inside Load. Load has to succeed with a GL context current before a pointer is called; until
 * then the pointers are null, and calling through one is undefined behaviour. They are plain
 * globals, so whatever includes this header shares the same set, and code that may run before Load
 * has to test a pointer first.
 */
#pragma once
// The OpenGL entry points the renderer uses, fetched through SDL once a context exists.
// Only calls that OpenGL ES 3.0 also has are listed, so the renderer ports to phones as is.
// The pointers live in namespace cy::gl (gl::Clear, gl::DrawElements...) so they never
// clash with the symbols libGL exports.

#include <GL/glcorearb.h>

namespace cy::gl {

// Each row is X(pointer type, name inside cy::gl, exported symbol). To add a function, add one
// row: X(PFNGLCLEARPROC, Clear, glClear) becomes `extern PFNGLCLEARPROC Clear;` here,
// `PFNGLCLEARPROC Clear = nullptr;` in GlApi.cpp, and a lookup of "glClear" in Load, which also
// reports that text when the lookup fails. Every row is required, since Load returns false at the
// first one not found, so an optional extension function does not belong in the list. A function
// may appear only once, because a second row would define its pointer twice. Each row but the last
// needs its trailing backslash, or the macro ends there.
#define CY_GL_FUNCTIONS(X)                                                          \
    X(PFNGLGETSTRINGPROC, GetString, glGetString)                                   \
    X(PFNGLGETINTEGERVPROC, GetIntegerv, glGetIntegerv)                             \
    X(PFNGLGETERRORPROC, GetError, glGetError)                                      \
    X(PFNGLVIEWPORTPROC, Viewport, glViewport)                                      \
    X(PFNGLSCISSORPROC, Scissor, glScissor)                                         \
    X(PFNGLENABLEPROC, Enable, glEnable)                                            \
    X(PFNGLDISABLEPROC, Disable, glDisable)                                         \
    X(PFNGLCLEARCOLORPROC, ClearColor, glClearColor)                                \
    X(PFNGLCLEARPROC, Clear, glClear)                                               \
    X(PFNGLDEPTHMASKPROC, DepthMask, glDepthMask)                                   \
    X(PFNGLDEPTHFUNCPROC, DepthFunc, glDepthFunc)                                   \
    X(PFNGLBLENDFUNCPROC, BlendFunc, glBlendFunc)                                   \
    X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate, glBlendFuncSeparate)           \
    X(PFNGLCULLFACEPROC, CullFace, glCullFace)                                      \
    X(PFNGLFRONTFACEPROC, FrontFace, glFrontFace)                                   \
    X(PFNGLPOLYGONOFFSETPROC, PolygonOffset, glPolygonOffset)                       \
    X(PFNGLCOLORMASKPROC, ColorMask, glColorMask)                                   \
    X(PFNGLPIXELSTOREIPROC, PixelStorei, glPixelStorei)                             \
    X(PFNGLREADPIXELSPROC, ReadPixels, glReadPixels)                                \
    X(PFNGLREADBUFFERPROC, ReadBuffer, glReadBuffer)                                \
    X(PFNGLFINISHPROC, Finish, glFinish)                                            \
    X(PFNGLGENBUFFERSPROC, GenBuffers, glGenBuffers)                                \
    X(PFNGLDELETEBUFFERSPROC, DeleteBuffers, glDeleteBuffers)                       \
    X(PFNGLBINDBUFFERPROC, BindBuffer, glBindBuffer)                                \
    X(PFNGLBUFFERDATAPROC, BufferData, glBufferData)                                \
    X(PFNGLBUFFERSUBDATAPROC, BufferSubData, glBufferSubData)                       \
    X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays, glGenVertexArrays)                 \
    X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays, glDeleteVertexArrays)        \
    X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray, glBindVertexArray)                 \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray, glEnableVertexAttribArray) \
    X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer, glVertexAttribPointer)     \
    X(PFNGLCREATESHADERPROC, CreateShader, glCreateShader)                          \
    X(PFNGLSHADERSOURCEPROC, ShaderSource, glShaderSource)                          \
    X(PFNGLCOMPILESHADERPROC, CompileShader, glCompileShader)                       \
    X(PFNGLGETSHADERIVPROC, GetShaderiv, glGetShaderiv)                             \
    X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog, glGetShaderInfoLog)              \
    X(PFNGLDELETESHADERPROC, DeleteShader, glDeleteShader)                          \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram, glCreateProgram)                       \
    X(PFNGLATTACHSHADERPROC, AttachShader, glAttachShader)                          \
    X(PFNGLBINDATTRIBLOCATIONPROC, BindAttribLocation, glBindAttribLocation)        \
    X(PFNGLLINKPROGRAMPROC, LinkProgram, glLinkProgram)                             \
    X(PFNGLGETPROGRAMIVPROC, GetProgramiv, glGetProgramiv)                          \
    X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog, glGetProgramInfoLog)           \
    X(PFNGLDELETEPROGRAMPROC, DeleteProgram, glDeleteProgram)                       \
    X(PFNGLUSEPROGRAMPROC, UseProgram, glUseProgram)                                \
    X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation, glGetUniformLocation)        \
    X(PFNGLUNIFORM1IPROC, Uniform1i, glUniform1i)                                   \
    X(PFNGLUNIFORM1FPROC, Uniform1f, glUniform1f)                                   \
    X(PFNGLUNIFORM2FPROC, Uniform2f, glUniform2f)                                   \
    X(PFNGLUNIFORM3FPROC, Uniform3f, glUniform3f)                                   \
    X(PFNGLUNIFORM4FPROC, Uniform4f, glUniform4f)                                   \
    X(PFNGLUNIFORMMATRIX3FVPROC, UniformMatrix3fv, glUniformMatrix3fv)              \
    X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv, glUniformMatrix4fv)              \
    X(PFNGLDRAWELEMENTSPROC, DrawElements, glDrawElements)                          \
    X(PFNGLDRAWARRAYSPROC, DrawArrays, glDrawArrays)                                \
    X(PFNGLDRAWELEMENTSINSTANCEDPROC, DrawElementsInstanced, glDrawElementsInstanced) \
    X(PFNGLVERTEXATTRIBDIVISORPROC, VertexAttribDivisor, glVertexAttribDivisor)     \
    X(PFNGLGENTEXTURESPROC, GenTextures, glGenTextures)                             \
    X(PFNGLDELETETEXTURESPROC, DeleteTextures, glDeleteTextures)                    \
    X(PFNGLBINDTEXTUREPROC, BindTexture, glBindTexture)                             \
    X(PFNGLACTIVETEXTUREPROC, ActiveTexture, glActiveTexture)                       \
    X(PFNGLTEXIMAGE2DPROC, TexImage2D, glTexImage2D)                                \
    X(PFNGLTEXPARAMETERIPROC, TexParameteri, glTexParameteri)                       \
    X(PFNGLGENERATEMIPMAPPROC, GenerateMipmap, glGenerateMipmap)                    \
    X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers, glGenFramebuffers)                 \
    X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers, glDeleteFramebuffers)        \
    X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer, glBindFramebuffer)                 \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, FramebufferRenderbuffer, glFramebufferRenderbuffer) \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus, glCheckFramebufferStatus) \
    X(PFNGLGENRENDERBUFFERSPROC, GenRenderbuffers, glGenRenderbuffers)              \
    X(PFNGLDELETERENDERBUFFERSPROC, DeleteRenderbuffers, glDeleteRenderbuffers)     \
    X(PFNGLBINDRENDERBUFFERPROC, BindRenderbuffer, glBindRenderbuffer)              \
    X(PFNGLRENDERBUFFERSTORAGEPROC, RenderbufferStorage, glRenderbufferStorage)     \
    X(PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC, RenderbufferStorageMultisample, glRenderbufferStorageMultisample) \
    X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer, glBlitFramebuffer)

// Turns a row into a declaration without a definition. Without `extern`, each source file
// including this header would define its own copy of the pointers and the link would fail on
// duplicates. The symbol argument is not used here, but it has to stay in the parameter list
// because each row passes three arguments. This helper is undefined right after its use, while
// CY_GL_FUNCTIONS stays defined because GlApi.cpp expands it twice more.
#define CY_GL_DECLARE(type, name, symbol) extern type name;
// The rows have nothing between them, so the semicolon that ends each declaration has to come from
// the macro passed in. The expansion must stay inside cy::gl: the short names, such as Clear or
// Enable, would otherwise land in the global namespace.
CY_GL_FUNCTIONS(CY_GL_DECLARE)
#undef CY_GL_DECLARE

/// Fetches every entry point from the current context. False, with the first missing
/// function's name in `missing`, when the driver lacks one.
bool Load(const char** missing);

}  // namespace cy::gl
