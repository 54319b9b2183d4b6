/*
 * Owns an SDL window with an OpenGL 3.3 core context and turns SDL events into input, screen size
 * and requests to the caller. The window is created hidden, and show() colours it before the first
 * frame is drawn. pollEvents drains the event queue, feeding Input directly and returning the rest
 * as WindowRequests. Positions are converted to drawable pixels with the origin at the bottom
 * left. A left drag with Ctrl or Shift held is played as two fingers, with its state kept in
 * pinchCentre_ and pairOffset_ between events.
 */
#include "platform/sdl_window/sdl_window.h"

#include <SDL.h>

#include "engine/core/input.h"
#include "engine/core/screen.h"
#include "platform/gl/gl_error.h"
#include "platform/sdl_window/x11_window_background.h"

namespace korvel {
namespace {

// Host ids of the two fingers of a Ctrl + drag; SDL's own finger ids are hashed apart from them.
constexpr std::uint64_t kPinchA = 0x7069'6e63'6800'0001ull;
constexpr std::uint64_t kPinchB = 0x7069'6e63'6800'0002ull;
// The second finger of a Shift + drag, right of the mouse.
constexpr Vector2 kPairOffset{80, 0};

// Keys not listed give nullopt and never reach Input. The Android back key shares Escape.
std::optional<KeyCode> keyOf(SDL_Keycode key) {
    switch (key) {
        case SDLK_ESCAPE:
        case SDLK_AC_BACK:
            return KeyCode::Escape;
        case SDLK_RETURN:
            return KeyCode::Return;
        case SDLK_BACKSPACE:
            return KeyCode::Backspace;
        case SDLK_TAB:
            return KeyCode::Tab;
        case SDLK_SPACE:
            return KeyCode::Space;
        case SDLK_LEFT:
            return KeyCode::LeftArrow;
        case SDLK_RIGHT:
            return KeyCode::RightArrow;
        case SDLK_UP:
            return KeyCode::UpArrow;
        case SDLK_DOWN:
            return KeyCode::DownArrow;
        case SDLK_f:
            return KeyCode::F;
        case SDLK_l:
            return KeyCode::L;
        case SDLK_r:
            return KeyCode::R;
        case SDLK_F9:
            return KeyCode::F9;
        default:
            return std::nullopt;
    }
}

// Puts the device in the upper half so that equal finger ids on two devices differ: device 1,
// finger 2 gives 0x100000002.
std::uint64_t touchId(SDL_TouchID device, SDL_FingerID finger) {
    return (static_cast<std::uint64_t>(device) << 32) ^ static_cast<std::uint64_t>(finger);
}

}  // namespace

SdlWindow::SdlWindow(const std::string& title, int width, int height) {
    // Video and the GL library stay loaded for the rest of the process: unloading them unloads
    // Mesa's driver, which leaves the driver's own allocations unreachable behind it.
    static const bool videoReady =
        SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 && SDL_GL_LoadLibrary(nullptr) == 0;
    // The static above is set once per process, so a failed start is remembered and every later
    // window throws here too.
    if (!videoReady)
        throw GlError(std::string("SDL video: ") + SDL_GetError());
    // Attributes must be set before the window is created, because its pixel format is chosen
    // then.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window = SDL_CreateWindow(
        title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
        SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
    if (!window)
        throw GlError(std::string("SDL window: ") + SDL_GetError());
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        // The text is copied before the window is destroyed, as later SDL calls may replace it.
        // The destructor does not run when a constructor throws, so the window is released here.
        const std::string error = SDL_GetError();
        SDL_DestroyWindow(window);
        throw GlError("OpenGL 3.3 core context: " + error);
    }
    window_ = window;
    context_ = context;
    // Adaptive vsync where the driver has it (a late frame is shown at once), plain vsync else.
    if (SDL_GL_SetSwapInterval(-1) != 0)
        SDL_GL_SetSwapInterval(1);
    // The drawable can be larger than the size asked for on a high-DPI display, so it is read
    // back.
    SDL_GL_GetDrawableSize(window, &width_, &height_);
    // Without text input switched on, no SDL_TEXTINPUT events arrive.
    SDL_StartTextInput();
}

int SdlWindow::refreshRate() const {
    SDL_DisplayMode mode;
    // 0 stands for unknown, both on failure here and as SDL's own value for an unspecified rate.
    if (SDL_GetWindowDisplayMode(static_cast<SDL_Window*>(window_), &mode) != 0)
        return 0;
    return mode.refresh_rate;
}

SdlWindow::~SdlWindow() {
    SDL_StopTextInput();
    // The context goes before the window it was created for.
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    SDL_DestroyWindow(static_cast<SDL_Window*>(window_));
}

Vector2 SdlWindow::toScreen(int x, int y) const {
    // Window points to drawable pixels, origin moved to the bottom left.
    int windowWidth = 1;
    int windowHeight = 1;
    SDL_GetWindowSize(static_cast<SDL_Window*>(window_), &windowWidth, &windowHeight);
    // Scales by drawable over window size. With a window 600 high and a drawable of 1200, y = 0
    // becomes 1199 and y = 599 becomes 1. std::max guards the division against a zero size.
    const float sx = static_cast<float>(width_) / static_cast<float>(std::max(windowWidth, 1));
    const float sy = static_cast<float>(height_) / static_cast<float>(std::max(windowHeight, 1));
    return {static_cast<float>(x) * sx,
            static_cast<float>(height_) - 1.0f - static_cast<float>(y) * sy};
}

void SdlWindow::updatePinch(Input& input, Vector2 mouse) {
    // With Shift the second finger keeps a fixed distance, so both move together. With Ctrl it
    // mirrors the mouse about the point pressed: centre (400, 300) and mouse (450, 300) put it at
    // (350, 300). pinchCentre_ must be set when this is called.
    const Vector2 second = pairOffset_ ? mouse + *pairOffset_ : *pinchCentre_ * 2.0f - mouse;
    input.touchMove(kPinchA, mouse);
    input.touchMove(kPinchB, second);
}

WindowRequests SdlWindow::pollEvents(Input& input, Screen& screen) {
    WindowRequests requests;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        // Any event asks for a redraw, even one the switch ignores.
        requests.redraw = true;
        switch (event.type) {
            case SDL_QUIT:
                requests.quit = true;
                break;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    // Read from the drawable, since the event carries the size in window units.
                    // The stored size must be current before later events in this loop are
                    // converted with it.
                    SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(window_), &width_, &height_);
                    screen.setSize(width_, height_);
                } else if (event.window.event == SDL_WINDOWEVENT_MINIMIZED) {
                    // Remembered across polls, because the restore usually comes in a later call.
                    minimised_ = true;
                    requests.paused = true;
                } else if (event.window.event == SDL_WINDOWEVENT_RESTORED && minimised_) {
                    // Restored also ends a maximised state; only the end of a minimise resumes.
                    minimised_ = false;
                    requests.paused = false;
                } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                    // The key and button releases may go to another window once the focus is gone.
                    // The drag state is dropped as well, so later mouse moves do not steer fingers
                    // that are no longer down.
                    input.releaseAll();
                    pinchCentre_.reset();
                    pairOffset_.reset();
                }
                break;
            case SDL_MOUSEMOTION: {
                // SDL also reports touches as mouse events; the finger events below handle them,
                // so these copies are skipped to avoid counting a touch twice.
                if (event.motion.which == SDL_TOUCH_MOUSEID)
                    break;
                const Vector2 p = toScreen(event.motion.x, event.motion.y);
                if (pinchCentre_)
                    updatePinch(input, p);
                else
                    input.setMousePosition(p);
                break;
            }
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                if (event.button.which == SDL_TOUCH_MOUSEID)
                    break;
                const bool down = event.type == SDL_MOUSEBUTTONDOWN;
                const Vector2 p = toScreen(event.button.x, event.button.y);
                // SDL's left, right and middle become 0, 1 and 2; any further button also counts
                // as 2.
                const int button = event.button.button == SDL_BUTTON_LEFT    ? 0
                                   : event.button.button == SDL_BUTTON_RIGHT ? 1
                                                                             : 2;
                const SDL_Keymod mods = SDL_GetModState();
                // Ctrl wins when both keys are held, as the offset is set only without it. A pinch
                // therefore starts with both fingers on the same point and spreads as the mouse
                // moves away.
                if (button == 0 && down && (mods & (KMOD_CTRL | KMOD_SHIFT))) {
                    pinchCentre_ = p;
                    if (!(mods & KMOD_CTRL))
                        pairOffset_ = kPairOffset;
                    input.touchDown(kPinchA, p);
                    input.touchDown(kPinchB, pairOffset_ ? p + *pairOffset_ : p);
                    break;
                }
                // Decided by the stored centre, not by the modifier keys, so letting go of Ctrl or
                // Shift before the button still lifts both fingers. The second finger is computed
                // as in updatePinch and must be worked out before the state is reset.
                if (button == 0 && !down && pinchCentre_) {
                    const Vector2 second =
                        pairOffset_ ? p + *pairOffset_ : *pinchCentre_ * 2.0f - p;
                    input.touchUp(kPinchA, p);
                    input.touchUp(kPinchB, second);
                    pinchCentre_.reset();
                    pairOffset_.reset();
                    break;
                }
                input.setMousePosition(p);
                input.setMouseButton(button, down);
                break;
            }
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: {
                // SDL gives finger positions as fractions from the top left: (0.5, 0.25) in a 1280
                // x 720 drawable becomes (640, 540).
                const Vector2 p{event.tfinger.x * static_cast<float>(width_),
                                (1.0f - event.tfinger.y) * static_cast<float>(height_)};
                const std::uint64_t id = touchId(event.tfinger.touchId, event.tfinger.fingerId);
                if (event.type == SDL_FINGERDOWN)
                    input.touchDown(id, p);
                else if (event.type == SDL_FINGERMOTION)
                    input.touchMove(id, p);
                else
                    input.touchUp(id, p);
                break;
            }
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                const bool down = event.type == SDL_KEYDOWN;
                const SDL_Keycode key = event.key.keysym.sym;
                // Key repeat is left out so that holding a key makes one request. setKey below
                // does receive the repeats.
                if (down && !event.key.repeat) {
                    if (key == SDLK_F12)
                        requests.screenshot = true;
                    if (key == SDLK_F11)
                        requests.dumpScene = true;
                    if (key == SDLK_F3)
                        requests.toggleStats = true;
                }
                if (auto code = keyOf(key))
                    input.setKey(*code, down);
                break;
            }
            case SDL_TEXTINPUT:
                // Typed characters come as UTF-8 text from SDL, apart from the key events, so that
                // layout and composed input are respected.
                input.typeText(event.text.text);
                break;
            default:
                break;
        }
    }
    return requests;
}

void SdlWindow::waitForEvent(int milliseconds) {
    // Passing no event leaves the one that ended the wait in the queue for pollEvents. Zero or
    // less returns at once.
    if (milliseconds > 0)
        SDL_WaitEventTimeout(nullptr, milliseconds);
}

void SdlWindow::swap() {
    SDL_GL_SwapWindow(static_cast<SDL_Window*>(window_));
}

void SdlWindow::setIcon(int size, std::span<const std::uint8_t> rgba) {
    // SDL reads size rows of size * 4 bytes from the borrowed memory, so a shorter buffer is
    // refused: 32 x 32 needs 4096 bytes. Extra bytes are ignored.
    if (size <= 0 || rgba.size() < static_cast<std::size_t>(size) * size * 4)
        return;
    // SDL copies the pixels into the window system's icon; the surface only borrows them.
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<std::uint8_t*>(rgba.data()), size, size, 32, size * 4, SDL_PIXELFORMAT_RGBA32);
    if (!icon)
        return;
    SDL_SetWindowIcon(static_cast<SDL_Window*>(window_), icon);
    SDL_FreeSurface(icon);
}

void SdlWindow::show(float r, float g, float b) {
    // Painted by the X server from the moment it is mapped, before the first swap.
    setX11WindowBackground(static_cast<SDL_Window*>(window_), r, g, b);
    SDL_ShowWindow(static_cast<SDL_Window*>(window_));
    // Through SDL's loader: the window does not link the GL library itself.
    using ClearColor = void (*)(float, float, float, float);
    using Clear = void (*)(unsigned);
    constexpr unsigned kColourBufferBit = 0x00004000;
    const auto clearColor = reinterpret_cast<ClearColor>(SDL_GL_GetProcAddress("glClearColor"));
    const auto clear = reinterpret_cast<Clear>(SDL_GL_GetProcAddress("glClear"));
    // Without these functions the window stays shown with whatever background the X server
    // painted.
    if (!clearColor || !clear)
        return;
    // Clears the back buffer and swaps it in, so the first frame has the same colour as the
    // background. The window's context must be current on this thread.
    clearColor(r, g, b, 1.0f);
    clear(kColourBufferBit);
    swap();
}

void SdlWindow::resize(int width, int height) {
    SDL_SetWindowSize(static_cast<SDL_Window*>(window_), width, height);
    // Read at once so that width_ and height_ do not wait for the size event; Screen is updated
    // only when pollEvents sees that event.
    SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(window_), &width_, &height_);
}

}  // namespace korvel
