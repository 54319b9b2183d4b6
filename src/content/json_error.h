#pragma once

#include <stdexcept>
#include <string>

namespace korvel {

// A JSON text that cannot be read, or a value that cannot be read the way it is asked for.
// `path` names the value, e.g. "data/layouts[1]/infos/rotation" (empty for the whole text).
class JsonError : public std::runtime_error {
  public:
    JsonError(std::string path, std::string reason);

    const std::string& path() const { return path_; }
    const std::string& reason() const { return reason_; }

  private:
    std::string path_;
    std::string reason_;
};

}  // namespace korvel
