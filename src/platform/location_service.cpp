/*
 * Maps a status to its fixed name; a value outside the four enumerators falls past the switch and
 * reads as "Stopped".
 */
#include "platform/location_service.h"

namespace korvel {

std::string_view locationStatusName(LocationServiceStatus status) {
    switch (status) {
        case LocationServiceStatus::Stopped:
            return "Stopped";
        case LocationServiceStatus::Initializing:
            return "Initializing";
        case LocationServiceStatus::Running:
            return "Running";
        case LocationServiceStatus::Failed:
            return "Failed";
    }
    return "Stopped";
}

}  // namespace korvel
