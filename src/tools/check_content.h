#pragma once

#include <iosfwd>
#include <string>

namespace korvel {

// `korvel-tool check-content FILE|-`: parses the content description in FILE (standard input
// for "-") as the application does and prints the parsed MarkerData as JSON on `out`. Log
// lines and errors go to `err`. Returns 0, 1 when the description does not parse, 2 when the
// input cannot be read.
int checkContent(const std::string& source, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace korvel
