#pragma once

#include <ostream>

#include <nlohmann/json.hpp>

#include "core/report_data.h"

namespace korvel::server {

// The database contents as aligned text tables, one section per kind of record.
void printReport(const ReportData& report, std::ostream& out);

// The same contents for machines: {"markers": […], "contents": […], "plays": […],
// "registrations": […], "screenshots": […]}.
nlohmann::ordered_json reportJson(const ReportData& report);

}  // namespace korvel::server
