#pragma once

#include <functional>
#include <memory>
#include <string>

namespace korvel {

inline constexpr const char* kPermissionFineLocation = "android.permission.ACCESS_FINE_LOCATION";
inline constexpr const char* kPermissionWriteContacts = "android.permission.WRITE_CONTACTS";

// Answers to a permission request; each gets the permission's name. Any may be empty.
struct PermissionCallbacks {
    std::function<void(const std::string&)> granted;
    std::function<void(const std::string&)> denied;
    std::function<void(const std::string&)> deniedAndDontAskAgain;
};

// Pending answer of a permission request. The answer arrives on the main thread in a later
// frame; destroying the handle first drops it, so no callback reaches a destroyed owner.
class [[nodiscard]] PermissionRequest {
  public:
    PermissionRequest() = default;
    explicit PermissionRequest(std::shared_ptr<PermissionCallbacks> callbacks)
        : callbacks_(std::move(callbacks)) {}

    // The weak side the backend answers through.
    std::weak_ptr<PermissionCallbacks> callbacks() const { return callbacks_; }

  private:
    std::shared_ptr<PermissionCallbacks> callbacks_;
};

// Runtime permissions.
class Permissions {
  public:
    virtual ~Permissions() = default;

    virtual bool hasUserAuthorizedPermission(const std::string& permission) const = 0;
    virtual PermissionRequest requestUserPermission(const std::string& permission,
                                                    PermissionCallbacks callbacks) = 0;
};

}  // namespace korvel
