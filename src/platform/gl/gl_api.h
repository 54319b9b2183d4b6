#pragma once

// The OpenGL 3.3 core entry points, called directly through libOpenGL (GLVND dispatches them to
// the context that is current, EGL or SDL's). Included by the .cpp files of this folder only.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
