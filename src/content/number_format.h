#pragma once

namespace korvel {

// How decimal numbers are written in content descriptions, fixed whatever the process locale.
struct NumberFormat {
    char decimalSeparator = '.';
    // Skipped where it stands in the integer part.
    char groupSeparator = ',';
};

}  // namespace korvel
