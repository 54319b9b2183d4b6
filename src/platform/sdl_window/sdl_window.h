#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "engine/math/vector.h"

namespace korvel {

class Input;
class Screen;

// What the window asks of the application after an event poll.
struct WindowRequests {
    bool quit = false;
    // An event came that may change the picture or that asks for it again: input, a resize, the
    // window shown or uncovered.
    bool redraw = false;
    bool screenshot = false;   // F12
    bool dumpScene = false;    // F11
    bool toggleStats = false;  // F3
    // The window was minimised (true: the application pauses) or restored from it (false).
    std::optional<bool> paused;
};

// A resizable SDL2 window with an OpenGL 3.3 core context, current on the creating thread.
// Its events become the engine's input: the mouse is a finger (through the input's mouse),
// touch screens give one finger per contact, Ctrl + drag holds two fingers around the point
// where the drag began so that moving the mouse pinches and turns, Shift + drag moves two fingers
// side by side (a two-finger move), Escape is the back key, and resizing the window resizes the
// screen.
class SdlWindow {
  public:
    // Throws GlError when no window or context can be made.
    SdlWindow(const std::string& title, int width, int height);
    ~SdlWindow();
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    WindowRequests pollEvents(Input& input, Screen& screen);
    // Sleeps until an event is waiting or `milliseconds` passed.
    void waitForEvent(int milliseconds);
    void swap();
    // The window's icon: `size` × `size` RGBA8 pixels, top row first.
    void setIcon(int size, std::span<const std::uint8_t> rgba);
    // Puts the window, made hidden, on the screen in a plain colour that stays until the first
    // frame is drawn, so that it never shows black.
    void show(float r, float g, float b);
    void resize(int width, int height);

    // Drawable size in pixels.
    int width() const { return width_; }
    int height() const { return height_; }
    // The refresh rate of the window's display in Hz, 0 when the display does not say.
    int refreshRate() const;

  private:
    Vector2 toScreen(int x, int y) const;
    void updatePinch(Input& input, Vector2 mouse);

    void* window_ = nullptr;
    void* context_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    bool minimised_ = false;
    // Where a Ctrl + drag began; the second finger mirrors the mouse around it.
    std::optional<Vector2> pinchCentre_;
    // During a Shift + drag, where the second finger is from the mouse.
    std::optional<Vector2> pairOffset_;
};

}  // namespace korvel
