/*
 * Maps each operating system family to a fixed name; a value outside the listed cases also ends at
 * "Other", so the result is never empty.
 */
#include "platform/device.h"

namespace korvel {

std::string_view operatingSystemFamilyName(OperatingSystemFamily family) {
    switch (family) {
        case OperatingSystemFamily::MacOSX:
            return "MacOSX";
        case OperatingSystemFamily::Windows:
            return "Windows";
        case OperatingSystemFamily::Linux:
            return "Linux";
        case OperatingSystemFamily::Other:
            break;
    }
    return "Other";
}

}  // namespace korvel
