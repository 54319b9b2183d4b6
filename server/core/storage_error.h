#pragma once

#include <stdexcept>

namespace korvel::server {

// The database could not be opened, read or written.
class StorageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace korvel::server
