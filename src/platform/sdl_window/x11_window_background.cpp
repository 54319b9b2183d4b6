/*
 * Turns three colour floats into a pixel value laid out as the window's own visual asks, and gives
 * it to the X server as the window's background.
 */
#include "platform/sdl_window/x11_window_background.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <bit>
#include <cmath>

namespace korvel {
namespace {

// The colour channel in 0..1 at the place of `mask` in a pixel value.
unsigned long channel(float value, unsigned long mask) {
    if (mask == 0)
        return 0;
    // For the mask 0xff0000 the shift is 16 and the largest value 255, so 0.5 becomes
    // lround(127.5) = 128 and lands as 0x800000.
    const int shift = std::countr_zero(mask);
    const unsigned long largest = mask >> shift;
    const float clamped = std::clamp(value, 0.0f, 1.0f);
    return (static_cast<unsigned long>(std::lround(clamped * static_cast<float>(largest)))
            << shift) &
           mask;
}

}  // namespace

void setX11WindowBackground(SDL_Window* window, float r, float g, float b) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    // SDL reads the caller's version out of the struct, so it must be filled in before the query.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return;
    ::Display* display = info.info.x11.display;
    const ::Window xWindow = info.info.x11.window;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, xWindow, &attributes) || !attributes.visual)
        return;
    const Visual& visual = *attributes.visual;
    XSetWindowBackground(
        display, xWindow,
        channel(r, visual.red_mask) | channel(g, visual.green_mask) | channel(b, visual.blue_mask));
    // Xlib queues requests; this sends them now instead of with some later call.
    XFlush(display);
#else
    (void)window;
    (void)r;
    (void)g;
    (void)b;
#endif
}

}  // namespace korvel
