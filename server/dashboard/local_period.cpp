/*
 * Turns a period of local days into the UTC bounds used to select stored rows, and maps stored
 * times back to days of that period. The constructor settles the days first, then derives the
 * bounds from them. The zone is held by reference and must outlive the object.
 */
#include "dashboard/local_period.h"

#include "dashboard/utc_text.h"

namespace korvel::server {

using std::chrono::sys_days;

LocalPeriod::LocalPeriod(const PublisherTimeZone& zone, const std::optional<Period>& chosen,
                         const std::optional<std::string>& latest)
    : zone_(zone) {
    if (chosen) {
        days_ = *chosen;
    } else {
        // An unreadable latest time counts as none, so the period then ends today.
        const auto latestTime = latest ? parseUtcText(*latest) : std::nullopt;
        const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
        days_.to = zone.localDay(latestTime.value_or(now));
        // Both end days belong to the period, hence the minus one: 7 days ending on the 10th start
        // on the 4th.
        days_.from = days_.to - std::chrono::days(kDefaultPeriodDays - 1);
    }
    const auto from = zone.dayStart(days_.from);
    // The start of the following day closes the range, so the last day is covered whole even when
    // a clock change makes it shorter or longer than 24 hours.
    const auto to = zone.dayStart(days_.to + std::chrono::days(1));
    utcFrom_ = utcText(from);
    utcTo_ = utcText(to);
    groupingLength_ = zone.groupingLength(from, to);
}

std::optional<sys_days> LocalPeriod::dayOf(std::string_view utc) const {
    const auto instant = parseUtcText(utc);
    if (!instant)
        return std::nullopt;
    const sys_days day = zone_.localDay(*instant);
    if (day < days_.from || day > days_.to)
        return std::nullopt;
    return day;
}

// The day must not lie before the period, or the negative difference wraps to a huge index; days
// returned by dayOf() are within it.
std::size_t LocalPeriod::indexOf(sys_days day) const {
    return static_cast<std::size_t>((day - days_.from).count());
}

std::size_t LocalPeriod::dayCount() const {
    return static_cast<std::size_t>((days_.to - days_.from).count()) + 1;
}

}  // namespace korvel::server
