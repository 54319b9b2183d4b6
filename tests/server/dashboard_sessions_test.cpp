// The dashboard's token check and session table, on explicit time points.
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "dashboard/dashboard_sessions.h"

namespace korvel::server {
namespace {

using namespace std::chrono_literals;
using Clock = DashboardSessions::Clock;

TEST(DashboardSessions, OnlyTheExactTokenMatches) {
    const DashboardSessions sessions("publisher-token", 1h);
    EXPECT_TRUE(sessions.tokenMatches("publisher-token"));
    // The near misses are one character short, one space or newline too long, or differ in case,
    // so a comparison by prefix, after trimming or without case would fail here.
    for (const char* other :
         {"", "publisher-toke", "publisher-token ", "Publisher-token", "publisher-token\n"}) {
        EXPECT_FALSE(sessions.tokenMatches(other)) << other;
    }
}

TEST(DashboardSessions, ASessionEndsAtItsLifetimeOrWhenClosed) {
    DashboardSessions sessions("t", 1h);
    // A zero time point stands in for now, so the test moves through hours without sleeping.
    const Clock::time_point start{};
    const std::string first = sessions.open(start);
    const std::string second = sessions.open(start + 30min);
    EXPECT_NE(first, second);
    EXPECT_TRUE(sessions.valid(first, start + 59min));
    EXPECT_FALSE(sessions.valid(first, start + 1h)) << "expired";
    // This check has to follow the one at one hour: that lookup is what ends the session, and
    // going back to an instant inside the lifetime must not revive it.
    EXPECT_FALSE(sessions.valid(first, start)) << "an expired session is gone for good";
    EXPECT_TRUE(sessions.valid(second, start + 89min));
    sessions.close(second);
    // Opened at 30 minutes, this session would last until 90, so at 31 only the close explains the
    // refusal.
    EXPECT_FALSE(sessions.valid(second, start + 31min));
    EXPECT_FALSE(sessions.valid("", start));
}

TEST(DashboardSessions, TheSessionEndingSoonestMakesRoomWhenTheTableIsFull) {
    DashboardSessions sessions("t", 1h);
    const Clock::time_point start{};
    const std::string oldest = sessions.open(start);
    std::string newest;
    // With the first session this opens one more than the table holds, each a second later than
    // the last, so the first is the one ending soonest.
    for (std::size_t i = 1; i <= DashboardSessions::kMaxSessions; ++i)
        newest = sessions.open(start + std::chrono::seconds(i));
    EXPECT_FALSE(sessions.valid(oldest, start + 1min));
    EXPECT_TRUE(sessions.valid(newest, start + 1min));
}

}  // namespace
}  // namespace korvel::server
