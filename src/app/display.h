#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "platform/sdl_window/sdl_window.h"

namespace korvel {

class EglHeadlessContext;
class GlOffscreenSurface;
class Input;
class Screen;

// Where korvel draws: a window, or an offscreen surface when headless. Makes its GL context
// current on creation.
class Display {
  public:
    virtual ~Display() = default;
    virtual unsigned framebuffer() const = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual WindowRequests pollEvents(Input& input, Screen& screen) = 0;
    virtual void present() = 0;
    // Waits until an event comes or `until` is reached.
    virtual void waitForEvents(std::chrono::steady_clock::time_point until) = 0;
    virtual void resize(int width, int height) = 0;
    // Frames a second the host should hold itself to.
    virtual int pacedFrameRate() const = 0;

    // Whether a frame that would show the same picture as the last one need not be drawn: the
    // presented picture stays on the screen.
    virtual bool keepsPicture() const = 0;

    // Throws GlError when neither a context nor a window can be made.
    static std::unique_ptr<Display> create(bool headless, const std::string& title, int width,
                                           int height);
};

}  // namespace korvel
