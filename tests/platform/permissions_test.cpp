#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/main_thread_queue.h"
#include "platform/desktop/desktop_permissions.h"

namespace korvel {
namespace {

// Records which callback answered, by name.
struct Answers {
    std::vector<std::string> calls;

    // The callbacks capture `this`, so the recorder has to stay in place for as long as a request
    // may still call them. Their order is granted, denied, denied for good.
    PermissionCallbacks callbacks() {
        return {[this](const std::string& p) { calls.push_back("granted " + p); },
                [this](const std::string& p) { calls.push_back("denied " + p); },
                [this](const std::string& p) { calls.push_back("denied for good " + p); }};
    }
};

TEST(DesktopPermissions, RequestsAreGrantedInALaterDrainUnlessAnAnswerWasSet) {
    MainThreadQueue queue;
    DesktopPermissions permissions(queue);
    permissions.setAnswer(kPermissionWriteContacts, PermissionAnswer::Deny);
    permissions.setAnswer("camera", PermissionAnswer::DenyAndDontAskAgain);
    Answers answers;

    const struct {
        const char* permission;
        const char* answer;
        bool authorized;
    } cases[] = {
        {kPermissionFineLocation, "granted ", true},
        {kPermissionWriteContacts, "denied ", false},
        {"camera", "denied for good ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.permission);
        EXPECT_FALSE(permissions.hasUserAuthorizedPermission(c.permission));
        // The recorder is shared by the cases, so it is emptied to leave exactly one call to
        // compare after the drain.
        answers.calls.clear();
        PermissionRequest request =
            permissions.requestUserPermission(c.permission, answers.callbacks());
        // Like a phone's dialog, the answer never comes within the call.
        EXPECT_TRUE(answers.calls.empty());
        queue.drain();
        EXPECT_EQ(answers.calls, std::vector<std::string>{c.answer + std::string(c.permission)});
        EXPECT_EQ(permissions.hasUserAuthorizedPermission(c.permission), c.authorized);
        EXPECT_EQ(permissions.requestCount(c.permission), 1);
    }
}

TEST(DesktopPermissions, ADroppedRequestNeverCallsBackAndMissingCallbacksAreFine) {
    MainThreadQueue queue;
    DesktopPermissions permissions(queue);
    Answers answers;
    {
        // The inner scope ends the request before the queue is drained, so its answer is still
        // pending when the request goes away.
        PermissionRequest dropped =
            permissions.requestUserPermission(kPermissionFineLocation, answers.callbacks());
    }
    PermissionRequest silent = permissions.requestUserPermission(kPermissionWriteContacts, {});
    queue.drain();
    EXPECT_TRUE(answers.calls.empty());
    EXPECT_EQ(permissions.requestCount(kPermissionFineLocation), 1);
    // A dropped request is still answered by the system: the grant holds.
    EXPECT_TRUE(permissions.hasUserAuthorizedPermission(kPermissionFineLocation));
    EXPECT_TRUE(permissions.hasUserAuthorizedPermission(kPermissionWriteContacts));

    // A direct grant takes effect at once, without a drain, and does not count as a request.
    permissions.grant("camera");
    EXPECT_TRUE(permissions.hasUserAuthorizedPermission("camera"));
    EXPECT_EQ(permissions.requestCount("camera"), 0);
}

TEST(DesktopPermissions, AnAnswerPendingWhenThePermissionsGoAwayIsDroppedSafely) {
    MainThreadQueue queue;
    Answers answers;
    // Declared outside the scope so that it outlives the permissions object. The answer queued
    // there is delivered by the later drain all the same, which means it must not rely on the
    // destroyed object.
    PermissionRequest request;
    {
        DesktopPermissions permissions(queue);
        request = permissions.requestUserPermission(kPermissionFineLocation, answers.callbacks());
    }
    queue.drain();
    EXPECT_EQ(answers.calls,
              std::vector<std::string>{"granted " + std::string(kPermissionFineLocation)});
}

}  // namespace
}  // namespace korvel
