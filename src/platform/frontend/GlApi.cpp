/*
 * Defines the OpenGL function pointers and fills them by name through SDL, giving up at the first
 * one that cannot be found.
 */
#include "platform/frontend/GlApi.h"

#include <SDL.h>

namespace cy::gl {

#define CY_GL_DEFINE(type, name, symbol) type name = nullptr;
CY_GL_FUNCTIONS(CY_GL_DEFINE)
#undef CY_GL_DEFINE

bool Load(const char** missing) {
#define CY_GL_FETCH(type, name, symbol)                                         \
    name = reinterpret_cast<type>(SDL_GL_GetProcAddress(#symbol));              \
    if (!name) {                                                                \
        if (missing) *missing = #symbol;                                        \
        return false;                                                           \
    }
    // Rows before a failed one keep their addresses, so after false the table is only partly
    // filled.
    CY_GL_FUNCTIONS(CY_GL_FETCH)
#undef CY_GL_FETCH
    return true;
}

}  // namespace cy::gl
