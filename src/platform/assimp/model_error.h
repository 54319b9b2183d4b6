#pragma once

#include <stdexcept>

namespace korvel {

// A model file that cannot be loaded: missing, corrupt, unsupported or beyond the limits.
class ModelError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace korvel
