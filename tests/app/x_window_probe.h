#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvel::testing {

// What a window shows on the X server's screen, rows top first.
struct WindowPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;

    // Share of the pixels whose three channels all lie below 10.
    double blackShare() const;
    // Share of the pixels within 30 of the colour on each channel.
    double shareNear(int r, int g, int b) const;
};

// A connection to an X server through which a test looks at a program's windows as they are on
// the screen. Xlib stays inside its source: its macros clash with the test framework's names.
class XWindowProbe {
  public:
    // Null display name: none could be opened (`connected` false).
    explicit XWindowProbe(const std::string& display);
    ~XWindowProbe();
    XWindowProbe(const XWindowProbe&) = delete;
    XWindowProbe& operator=(const XWindowProbe&) = delete;

    bool connected() const { return display_ != nullptr; }
    // The viewable top-level window of that name, if there is one.
    std::optional<unsigned long> viewableWindow(const std::string& name);
    // What the window shows now; nothing when it is not viewable.
    std::optional<WindowPicture> picture(unsigned long window);

  private:
    void* display_ = nullptr;
};

}  // namespace korvel::testing
