#include "app/display.h"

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
    void resize(int width, int height) override { surface_.resize(width, height); }
    int pacedFrameRate() const override { return 60; }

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
        window_.showColour(kPanelColour.r, kPanelColour.g, kPanelColour.b);
    }
    unsigned framebuffer() const override { return 0; }
    int width() const override { return window_.width(); }
    int height() const override { return window_.height(); }
    WindowRequests pollEvents(Input& input, Screen& screen) override {
        return window_.pollEvents(input, screen);
    }
    void present() override { window_.swap(); }
    void resize(int width, int height) override { window_.resize(width, height); }
    int pacedFrameRate() const override {
        if (window_.vsync())
            return 0;
        const int refresh = window_.refreshRate();
        return refresh > 0 ? refresh : 60;
    }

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
