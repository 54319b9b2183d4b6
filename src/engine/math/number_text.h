#pragma once

#include <string>

namespace korvel {

// The engine's text form of a number: its shortest text that reads back the same ("400", "0.5",
// "1e+20"), whatever the locale.
std::string toText(float value);
std::string toText(double value);

}  // namespace korvel
