// Logins are throttled per client address: a burst of wrong tokens is answered 429 for the rest
// of its window, and the right token works again once the window has passed.
#include <string>

#include "dashboard/login_throttle.h"
#include "dashboard_fixture.h"

namespace korvel::server::testing {
namespace {

using namespace std::chrono_literals;
using Clock = LoginThrottle::Clock;

// Times are passed in as arguments, so a window of 60 seconds is tested without sleeping.
TEST(DashboardLoginThrottle, ABurstOfFailuresWaitsOutItsWindowPerAddress) {
    LoginThrottle throttle(60s);
    const Clock::time_point t0{};
    for (int i = 0; i < LoginThrottle::kMaxFailures; ++i) {
        // The wait is asked before each failure is recorded, so the loop shows that up to
        // kMaxFailures - 1 failures hold nobody back. The block starts with the last one.
        EXPECT_EQ(throttle.wait("10.0.0.1", t0 + 1s * i), Clock::duration::zero()) << i;
        throttle.failed("10.0.0.1", t0 + 1s * i);
    }
    // The first failure was at t0, so the window ends at t0 + 60s and 40s remain at t0 + 20s.
    // Later failures do not extend it.
    EXPECT_EQ(throttle.wait("10.0.0.1", t0 + 20s), 40s) << "counted from the first failure";
    EXPECT_EQ(throttle.wait("10.0.0.2", t0 + 20s), Clock::duration::zero()) << "per address";
    // The end is exclusive: at exactly 60s the address is free again.
    EXPECT_EQ(throttle.wait("10.0.0.1", t0 + 60s), Clock::duration::zero());
    throttle.failed("10.0.0.1", t0 + 61s);
    EXPECT_EQ(throttle.wait("10.0.0.1", t0 + 61s), Clock::duration::zero())
        << "a new window starts with one failure";

    // One failure short of the limit, then a success, then one more. Without the clearing, that
    // last failure would reach the limit and the wait would not be zero.
    for (int i = 0; i < LoginThrottle::kMaxFailures - 1; ++i)
        throttle.failed("10.0.0.3", t0);
    throttle.succeeded("10.0.0.3");
    throttle.failed("10.0.0.3", t0);
    EXPECT_EQ(throttle.wait("10.0.0.3", t0), Clock::duration::zero()) << "success clears";
}

// "blocked" and kMaxAddresses - 1 others fill the table exactly, and the block still holds. One
// more address then pushes out the entry with the oldest window. That block would have lasted
// until t0 + 61s, so a zero wait at t0 + 3s can only come from the removal.
TEST(DashboardLoginThrottle, TheTableOfAddressesStaysBounded) {
    LoginThrottle throttle(60s);
    const Clock::time_point t0{};
    for (int i = 0; i < LoginThrottle::kMaxFailures; ++i)
        throttle.failed("blocked", t0 + 1s);
    for (std::size_t i = 0; i < LoginThrottle::kMaxAddresses - 1; ++i)
        throttle.failed("other-" + std::to_string(i), t0 + 2s);
    EXPECT_GT(throttle.wait("blocked", t0 + 3s), Clock::duration::zero());
    throttle.failed("one-more", t0 + 3s);
    EXPECT_EQ(throttle.wait("blocked", t0 + 3s), Clock::duration::zero())
        << "the oldest window made room";
}

class DashboardLoginBurst : public DashboardTest {};

TEST_F(DashboardLoginBurst, ABurstOfWrongTokensIsAnswered429InFrench) {
    for (int i = 0; i < LoginThrottle::kMaxFailures; ++i)
        ASSERT_EQ(login("wrong-" + std::to_string(i)).status, 401) << i;
    // The right token is tried as well, to show that the throttle decides before the token does.
    for (const std::string& token : {std::string("wrong"), std::string(kToken)}) {
        const HttpAnswer refused = login(token);
        EXPECT_EQ(refused.status, 429);
        EXPECT_NE(refused.body.find("Trop de tentatives de connexion"), std::string::npos);
        EXPECT_EQ(refused.header("set-cookie"), "") << "not even the right token within the window";
        const std::string wait = refused.header("retry-after");
        ASSERT_FALSE(wait.empty());
        // The header gives whole seconds of the window that are left, so it lies between 1 and 60.
        // stoi would throw on a value that does not start with a number.
        EXPECT_GT(std::stoi(wait), 0);
        EXPECT_LE(std::stoi(wait), 60);
    }
    // Another client machine is not held back by this one's burst.
    http_.disconnect();
    http_.bindTo("127.0.0.2");
    EXPECT_FALSE(sessionOf(login(kToken)).empty());
}

}  // namespace
}  // namespace korvel::server::testing
