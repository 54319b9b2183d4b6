#pragma once

#include <map>
#include <set>
#include <string>

#include "platform/permissions.h"

namespace korvel {

class MainThreadQueue;

enum class PermissionAnswer { Grant, Deny, DenyAndDontAskAgain };

// Permissions of a desktop: a request is granted unless an answer was set for it (from the
// command line or a test). Answers are posted to the main-thread queue, as a phone delivers
// them after its dialog. A granted permission stays granted for the run.
class DesktopPermissions : public Permissions {
  public:
    explicit DesktopPermissions(MainThreadQueue& queue) : queue_(queue) {}

    bool hasUserAuthorizedPermission(const std::string& permission) const override;
    PermissionRequest requestUserPermission(const std::string& permission,
                                            PermissionCallbacks callbacks) override;

    void setAnswer(const std::string& permission, PermissionAnswer answer);
    // Granted from the start, without a request.
    void grant(const std::string& permission);
    // Requests made so far for `permission`.
    int requestCount(const std::string& permission) const;

  private:
    MainThreadQueue& queue_;
    std::map<std::string, PermissionAnswer> answers_;
    std::shared_ptr<std::set<std::string>> granted_ = std::make_shared<std::set<std::string>>();
    std::map<std::string, int> requests_;
};

}  // namespace korvel
