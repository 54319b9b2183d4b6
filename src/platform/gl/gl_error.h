#pragma once

#include <stdexcept>
#include <string>

namespace korvel {

// No usable OpenGL context, or a program that does not compile.
class GlError : public std::runtime_error {
  public:
    explicit GlError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace korvel
