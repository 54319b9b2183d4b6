// korvel-tool: command-line helpers for content authors.
#include <iostream>
#include <string>

#include "tools/check_content.h"

namespace {

constexpr const char* kUsage =
    "usage: korvel-tool check-content FILE|-\n"
    "  check-content  parse a marker content description (FILE, or standard input for -)\n"
    "                 and print the parsed marker as JSON\n";

}  // namespace

int main(int argc, char** argv) {
    // Without an argument the command is empty, matches neither branch and ends at the usage text
    // with status 2.
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "--help" || command == "-h") {
        std::cout << kUsage;
        return 0;
    }
    // The argument count must match exactly: a missing or an extra argument prints the usage on
    // the error stream.
    if (command == "check-content" && argc == 3)
        return korvel::checkContent(argv[2], std::cin, std::cout, std::cerr);
    std::cerr << kUsage;
    return 2;
}
