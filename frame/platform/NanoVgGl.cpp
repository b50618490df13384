// The GL 2 back end of NanoVG, compiled once for the whole program.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <nanovg.h>

// A repaint of part of the window keeps GL's scissor test on while the window's NanoVG context
// renders (NanoVG switches it off at the start of every flush), so only the dirty pixels are shaded.
namespace frame {
bool keepGlScissor = false;
}
static inline void nanovgGlDisable(GLenum capability)
{
    if (capability == GL_SCISSOR_TEST && frame::keepGlScissor)
        return;
    glDisable(capability);
}
#define glDisable nanovgGlDisable

#define NANOVG_GL2_IMPLEMENTATION
#include <nanovg_gl.h>
