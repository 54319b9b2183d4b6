#pragma once

#include <string>

namespace korvel {

// An event that reached the recorder while a save held the records, applied after the write.
struct HistoricEvents {
    static constexpr const char* kAddContentStats = "AddContentStats";
    static constexpr const char* kFinishLoadContentStat = "FinishLoadContentStat";
    static constexpr const char* kAddEventOnContent = "AddEventOnContent";

    std::string historicEventType;
    std::string historicParam1;
    std::string historicParam2;
    std::string historicParam3;
};

}  // namespace korvel
