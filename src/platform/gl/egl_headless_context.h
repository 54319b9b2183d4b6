#pragma once

#include <string>

namespace korvel {

// An OpenGL 3.3 core context without any window or display, through EGL's Mesa surfaceless
// platform (software rendering when there is no GPU). It is current on the creating thread for
// its whole life; draw into a GlOffscreenSurface.
class EglHeadlessContext {
  public:
    // Throws GlError when the platform or the context is not available.
    EglHeadlessContext();
    ~EglHeadlessContext();
    EglHeadlessContext(const EglHeadlessContext&) = delete;
    EglHeadlessContext& operator=(const EglHeadlessContext&) = delete;

    // "llvmpipe (LLVM 15.0.6, 256 bits)" and the like.
    std::string rendererName() const;

  private:
    void* display_ = nullptr;
    void* context_ = nullptr;
};

}  // namespace korvel
