#include "app/display.h"

#include <thread>

#include "app/app_icon.h"

#include "platform/gl/egl_headless_context.h"
#include "platform/gl/gl_offscreen_surface.h"
#include "screens/ui_nodes.h"

namespace korvel {
namespace {

constexpr int kWindowIconSize = 128;

class HeadlessDisplay : public Display {
  public:
    HeadlessDisplay(int width, int height) : surface_(width, height) {}
    unsigned framebuffer() const override { return surface_.framebuffer(); }
    int width() const override { return surface_.width(); }
    int height() const override { return surface_.height(); }
    WindowRequests pollEvents(Input&, Screen&) override { return {}; }
    void present() override {}
    void waitForEvents(std::chrono::steady_clock::time_point until) override {
        std::this_thread::sleep_until(until);
    }
    void resize(int width, int height) override { surface_.resize(width, height); }
    int pacedFrameRate() const override { return 60; }
    // Every frame is drawn: screenshots and tests read the surface.
    bool keepsPicture() const override { return false; }

  private:
    // Declared first: the surface's GL objects go before the context.
    EglHeadlessContext context_;
    GlOffscreenSurface surface_;
};

class WindowDisplay : public Display {
  public:
    WindowDisplay(const std::string& title, int width, int height) : window_(title, width, height) {
        window_.setIcon(kWindowIconSize, drawAppIcon(kWindowIconSize));
        // What the screens are drawn on, until the first frame is.
        window_.show(kPanelColour.r, kPanelColour.g, kPanelColour.b);
    }
    unsigned framebuffer() const override { return 0; }
    int width() const override { return window_.width(); }
    int height() const override { return window_.height(); }
    WindowRequests pollEvents(Input& input, Screen& screen) override {
        return window_.pollEvents(input, screen);
    }
    void present() override { window_.swap(); }
    void waitForEvents(std::chrono::steady_clock::time_point until) override {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        window_.waitForEvent(static_cast<int>(left.count()));
    }
    void resize(int width, int height) override { window_.resize(width, height); }
    // Held to the display's rate even with vsync on: some drivers (the software one on a virtual
    // X server among them) accept a swap interval and then do not wait.
    int pacedFrameRate() const override {
        const int refresh = window_.refreshRate();
        return refresh > 0 ? refresh : 60;
    }
    bool keepsPicture() const override { return true; }

  private:
    SdlWindow window_;
};

}  // namespace

std::unique_ptr<Display> Display::create(bool headless, const std::string& title, int width,
                                         int height) {
    if (headless)
        return std::make_unique<HeadlessDisplay>(width, height);
    return std::make_unique<WindowDisplay>(title, width, height);
}

}  // namespace korvel
