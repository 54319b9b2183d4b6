// The publisher's time zone: local days, their first instants and how much of a UTC time tells
// the local day, across daylight-saving changes and zones with offsets off the hour.
#include <gtest/gtest.h>

#include "dashboard/time_zone.h"
#include "dashboard/utc_text.h"

namespace korvel::server {
namespace {

using namespace std::chrono;

// A text that does not parse makes value() throw, so a mistyped instant fails the test instead of
// being compared.
sys_seconds at(const char* text) {
    return parseUtcText(text).value();
}

// The chrono type is written in full because this function's own name hides it.
sys_days day(int y, unsigned m, unsigned d) {
    return sys_days(year_month_day{year(y), month(m), std::chrono::day(d)});
}

TEST(DashboardTimeZone, OnlyZonesOfTheDatabaseAreNamed) {
    for (const char* name : {"UTC", "Europe/Paris", "America/Argentina/Buenos_Aires", "Etc/GMT+5"})
        EXPECT_TRUE(PublisherTimeZone::named(name)) << name;
    // The refused names include file paths, a trailing space and a name in the wrong case and
    // punctuation, none of which may be taken for a zone.
    for (const char* name : {"", "Mars/Olympus", "../../etc/passwd", "/etc/localtime",
                             "Europe/Paris ", "europe paris"})
        EXPECT_FALSE(PublisherTimeZone::named(name)) << name;
}

TEST(DashboardTimeZone, DaysBeginAtTheZonesMidnights) {
    // A row holds two separate checks: instant must fall on localDay, and startDay must begin at
    // dayStart. The two days need not be the same.
    struct Case {
        const char* zone;
        const char* instant;
        sys_days localDay;
        sys_days startDay;
        const char* dayStart;
    };
    // Paris is at UTC+2 in July, so 22:00Z is already midnight of the 5th, but at UTC+1 in
    // January, so 22:59:59Z is still the 4th. New York changes its clocks on 12 March 2023, at
    // 02:00, so that day still begins at UTC-5, 05:00Z. In Santiago, 03:00Z on 13 May 2018 is when
    // the clocks go back from midnight to 23:00, so the 12th goes on.
    const Case cases[] = {
        {"UTC", "2023-07-04T23:59:59Z", day(2023, 7, 4), day(2023, 7, 4), "2023-07-04T00:00:00Z"},
        {"Europe/Paris", "2023-07-04T22:00:00Z", day(2023, 7, 5), day(2023, 7, 5),
         "2023-07-04T22:00:00Z"},
        {"Europe/Paris", "2023-01-04T22:59:59Z", day(2023, 1, 4), day(2023, 1, 5),
         "2023-01-04T23:00:00Z"},
        {"Asia/Kolkata", "2023-07-04T18:30:00Z", day(2023, 7, 5), day(2023, 7, 5),
         "2023-07-04T18:30:00Z"},
        {"America/New_York", "2023-07-05T03:59:59Z", day(2023, 7, 4), day(2023, 3, 12),
         "2023-03-12T05:00:00Z"},
        // Midnight is skipped there on 12 August 2018: the day begins at 01:00.
        {"America/Santiago", "2018-05-13T03:00:00Z", day(2018, 5, 12), day(2018, 8, 12),
         "2018-08-12T04:00:00Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.instant);
        const auto zone = PublisherTimeZone::named(c.zone).value();
        EXPECT_EQ(zone.localDay(at(c.instant)), c.localDay);
        EXPECT_EQ(utcText(zone.dayStart(c.startDay)), c.dayStart);
    }
}

TEST(DashboardTimeZone, TheGroupingFollowsTheOffsetsOfThePeriod) {
    // length counts the leading characters of a UTC text: 13 keep the date and hour, as in
    // 2023-07-01T00, and 16 add the minutes.
    struct Case {
        const char* zone;
        const char* from;
        const char* to;
        std::size_t length;
    };
    // Paris moves between two whole-hour offsets, so the hour is enough. Lord Howe is at UTC+11 at
    // both ends of its period and at UTC+10:30 only in between, so looking at the two ends alone
    // would wrongly give 13.
    const Case cases[] = {
        {"UTC", "2023-01-01T00:00:00Z", "2024-01-01T00:00:00Z", 13},
        {"Europe/Paris", "2023-01-01T00:00:00Z", "2024-01-01T00:00:00Z", 13},
        {"Asia/Kolkata", "2023-07-01T00:00:00Z", "2023-07-02T00:00:00Z", 16},
        {"Asia/Kathmandu", "2023-07-01T00:00:00Z", "2023-07-02T00:00:00Z", 16},
        {"Australia/Lord_Howe", "2023-01-01T00:00:00Z", "2023-12-31T00:00:00Z", 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        EXPECT_EQ(PublisherTimeZone::named(c.zone)->groupingLength(at(c.from), at(c.to)), c.length);
    }
}

TEST(DashboardTimeZone, LocalTimesAreWrittenTheFrenchWay) {
    // July is at UTC+2, so 09:05 becomes 11:05; the day comes before the month and the seconds are
    // dropped.
    EXPECT_EQ(PublisherTimeZone::named("Europe/Paris")->localText(at("2023-07-04T09:05:07Z")),
              "04/07/2023 11:05");
}

}  // namespace
}  // namespace korvel::server
