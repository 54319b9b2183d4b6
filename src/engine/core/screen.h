#pragma once

namespace korvel {

enum class ScreenOrientation {
    Portrait,
    PortraitUpsideDown,
    LandscapeLeft,
    LandscapeRight,
    AutoRotation
};
// The orientation's name as logs and debug displays write it ("LandscapeLeft").
const char* orientationName(ScreenOrientation orientation);
enum class DeviceOrientation {
    Unknown,
    Portrait,
    PortraitUpsideDown,
    LandscapeLeft,
    LandscapeRight,
    FaceUp,
    FaceDown
};

// The drawable area of a world's window or phone screen, in pixels. The host reports its size
// (`setSize`) and the device's physical orientation (`setDeviceOrientation`); a phone turned
// into an orientation the screen may take swaps width and height, as the display rotates.
class Screen {
  public:
    int width() const { return width_; }
    int height() const { return height_; }
    float dpi() const { return dpi_; }
    void setDpi(float dpi) { dpi_ = dpi > 0 ? dpi : dpi_; }

    // A size below 1 is taken as 1.
    void setSize(int width, int height);

    // The orientation asked for: a fixed one rotates the display at once; AutoRotation follows
    // the device within the four flags below.
    ScreenOrientation orientation() const { return requested_; }
    void setOrientation(ScreenOrientation orientation);
    // The orientation the display has now (never AutoRotation).
    ScreenOrientation currentOrientation() const { return current_; }

    bool autorotateToPortrait = true;
    bool autorotateToPortraitUpsideDown = true;
    bool autorotateToLandscapeLeft = true;
    bool autorotateToLandscapeRight = true;

    DeviceOrientation deviceOrientation() const { return device_; }
    void setDeviceOrientation(DeviceOrientation orientation);

  private:
    bool allowed(ScreenOrientation o) const;
    void rotateTo(ScreenOrientation o);

    int width_ = 1280;
    int height_ = 720;
    float dpi_ = 96.0f;
    ScreenOrientation requested_ = ScreenOrientation::AutoRotation;
    ScreenOrientation current_ = ScreenOrientation::LandscapeLeft;
    DeviceOrientation device_ = DeviceOrientation::Unknown;
};

}  // namespace korvel
