#pragma once

#include <functional>

namespace korvel {

class World;

// The OCR engine driver. Its setup installs the language data and readies the engine; the
// completion callback runs once the driver can recognise pictures.
class TesseractDriver {
  public:
    void Setup(World& world, std::function<void()> onSetupComplete);
    bool isReady() const { return ready_; }

  private:
    bool ready_ = false;
};

}  // namespace korvel
