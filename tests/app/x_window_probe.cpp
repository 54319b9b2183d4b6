/*
 * Takes snapshots of windows on an X server and measures the colours in them. A caller checks
 * connected(), finds a window id with viewableWindow and then passes that id to picture as often
 * as it likes; the two counting methods work on the returned copy and need no connection. Both
 * lookups pass display_ straight to Xlib, so they may only be called once the connection is open.
 * A window may vanish at any moment between these calls, which is why each lookup returns an
 * optional.
 */
#include "app/x_window_probe.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>

namespace korvel::testing {
namespace {

Display* x(void* display) {
    return static_cast<Display*>(display);
}

}  // namespace

// A picture without pixels counts as fully black, so it cannot pass a check for "not black". The
// limit is strict: {9, 9, 9} counts, {9, 9, 10} does not.
double WindowPicture::blackShare() const {
    std::size_t black = 0;
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
        black += rgb[i] < 10 && rgb[i + 1] < 10 && rgb[i + 2] < 10;
    return rgb.empty() ? 1.0 : static_cast<double>(black) / static_cast<double>(rgb.size() / 3);
}

// The distance must stay below 30 on each channel: for r = 237, 208 matches and 207 does not. An
// empty picture gives 0.0, so it never passes as a match.
double WindowPicture::shareNear(int r, int g, int b) const {
    std::size_t near = 0;
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
        near += std::abs(rgb[i] - r) < 30 && std::abs(rgb[i + 1] - g) < 30 &&
                std::abs(rgb[i + 2] - b) < 30;
    return rgb.empty() ? 0.0 : static_cast<double>(near) / static_cast<double>(rgb.size() / 3);
}

XWindowProbe::XWindowProbe(const std::string& display) {
    // XOpenDisplay returns null when no connection can be made, and connected() reports that. The
    // handler set below applies to the whole process and replaces Xlib's default one, which would
    // end the test program on an error such as a bad window id.
    display_ = XOpenDisplay(display.c_str());
    // A window that goes away between two looks is no failure of the test.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
}

XWindowProbe::~XWindowProbe() {
    if (display_)
        XCloseDisplay(x(display_));
}

std::optional<unsigned long> XWindowProbe::viewableWindow(const std::string& name) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    // Lists the direct children of the root only, so a window nested deeper is not found.
    if (!XQueryTree(x(display_), DefaultRootWindow(x(display_)), &root, &parent, &children, &count))
        return std::nullopt;
    std::optional<unsigned long> found;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* title = nullptr;
        XWindowAttributes attributes;
        // The child may be gone since the query; these calls then return 0 and the loop moves on.
        // The title is freed in every round, match or not.
        if (XFetchName(x(display_), children[i], &title) && title && name == title &&
            XGetWindowAttributes(x(display_), children[i], &attributes) &&
            attributes.map_state == IsViewable)
            found = children[i];
        if (title)
            XFree(title);
    }
    if (children)
        XFree(children);
    return found;
}

std::optional<WindowPicture> XWindowProbe::picture(unsigned long window) {
    XWindowAttributes attributes;
    // The size is read anew for each picture, so a resize between two looks does no harm.
    // XGetImage on an unmapped window would be an X error, hence the check on map_state first.
    if (!XGetWindowAttributes(x(display_), window, &attributes) ||
        attributes.map_state != IsViewable)
        return std::nullopt;
    XImage* image = XGetImage(x(display_), window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image)
        return std::nullopt;
    WindowPicture p;
    p.width = attributes.width;
    p.height = attributes.height;
    p.rgb.reserve(static_cast<std::size_t>(p.width) * p.height * 3);
    for (int y = 0; y < p.height; ++y) {
        for (int column = 0; column < p.width; ++column) {
            const unsigned long pixel = XGetPixel(image, column, y);
            // The shifts expect red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, as on a
            // 24-bit display: pixel 0xED5C2E becomes 237, 92, 46.
            p.rgb.push_back(static_cast<std::uint8_t>((pixel & image->red_mask) >> 16));
            p.rgb.push_back(static_cast<std::uint8_t>((pixel & image->green_mask) >> 8));
            p.rgb.push_back(static_cast<std::uint8_t>(pixel & image->blue_mask));
        }
    }
    // Frees the pixel data along with the image structure.
    XDestroyImage(image);
    return p;
}

}  // namespace korvel::testing
