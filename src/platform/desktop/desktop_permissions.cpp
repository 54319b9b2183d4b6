/*
 * Answers permission requests from a table of preset answers, with a grant as the default. A
 * request picks its answer at once but posts it to the main-thread queue, so neither the granted
 * set nor the requester's callbacks see it before the queue runs. The posted task holds weak
 * references to both, so it may run after either is gone.
 */
#include "platform/desktop/desktop_permissions.h"

#include "engine/core/main_thread_queue.h"

namespace korvel {

bool DesktopPermissions::hasUserAuthorizedPermission(const std::string& permission) const {
    return granted_->contains(permission);
}

PermissionRequest DesktopPermissions::requestUserPermission(const std::string& permission,
                                                            PermissionCallbacks callbacks) {
    ++requests_[permission];
    const auto found = answers_.find(permission);
    // The answer is fixed here: a setAnswer made before the queue runs affects later requests
    // only.
    const PermissionAnswer answer =
        found == answers_.end() ? PermissionAnswer::Grant : found->second;
    // The strong reference goes into the returned PermissionRequest and the task keeps a weak one:
    // once the last owner is gone, no callback runs.
    auto shared = std::make_shared<PermissionCallbacks>(std::move(callbacks));
    queue_.post([weak = std::weak_ptr<PermissionCallbacks>(shared),
                 granted = std::weak_ptr<std::set<std::string>>(granted_), permission, answer] {
        // The user's answer holds even when the one who asked is gone.
        if (answer == PermissionAnswer::Grant) {
            if (auto set = granted.lock())
                set->insert(permission);
        }
        const auto callbacks = weak.lock();
        if (!callbacks)
            return;
        switch (answer) {
            case PermissionAnswer::Grant:
                if (callbacks->granted)
                    callbacks->granted(permission);
                break;
            case PermissionAnswer::Deny:
                if (callbacks->denied)
                    callbacks->denied(permission);
                break;
            case PermissionAnswer::DenyAndDontAskAgain:
                if (callbacks->deniedAndDontAskAgain)
                    callbacks->deniedAndDontAskAgain(permission);
                break;
        }
    });
    return PermissionRequest(std::move(shared));
}

void DesktopPermissions::setAnswer(const std::string& permission, PermissionAnswer answer) {
    answers_[permission] = answer;
}

void DesktopPermissions::grant(const std::string& permission) {
    // Takes effect without the queue, and a Deny answered later does not remove it.
    granted_->insert(permission);
}

int DesktopPermissions::requestCount(const std::string& permission) const {
    const auto it = requests_.find(permission);
    return it == requests_.end() ? 0 : it->second;
}

}  // namespace korvel
