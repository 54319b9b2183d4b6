/*
 * Reads a content description whole, runs it through the shared MarkerManager and prints the
 * marker that results. While parsing runs, log lines are diverted to the caller's error stream,
 * and the former sink is put back afterwards. A read failure ends the check before the sink or the
 * manager is touched.
 */
#include "tools/check_content.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <istream>
#include <iterator>
#include <optional>
#include <ostream>
#include <sstream>

#include "content/marker_manager.h"
#include "engine/core/log.h"
#include "tools/marker_data_json.h"

namespace korvel {

namespace {

// An error message on one line: control characters of the description are shown escaped.
std::string oneLine(std::string_view message) {
    std::string line;
    for (const char c : message) {
        // The unsigned value keeps bytes from 0x80 up out of the control range where char is
        // signed, so UTF-8 text passes unchanged. A line feed becomes \x0a.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            line += escaped;
        } else {
            line += c;
        }
    }
    return line;
}

// Gives no value, with the reason in `problem`, when opening or reading fails. An empty file is a
// success and gives an empty text.
std::optional<std::string> readFile(const std::string& path, std::string& problem) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        problem = std::strerror(errno);
        return std::nullopt;
    }
    std::string text;
    char buffer[65536];
    std::size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, count);
    const bool failed = std::ferror(file);
    // Saved before fclose, which may overwrite errno.
    const int error = errno;
    std::fclose(file);
    if (failed) {
        problem = std::strerror(error);
        return std::nullopt;
    }
    return text;
}

}  // namespace

int checkContent(const std::string& source, std::istream& in, std::ostream& out,
                 std::ostream& err) {
    std::string text;
    if (source == "-") {
        text.assign(std::istreambuf_iterator<char>(in), {});
        // Reaching the end of the input does not set bad(), so empty input goes on to the parser.
        if (in.bad()) {
            err << "korvel-tool: cannot read standard input\n";
            return 2;
        }
    } else {
        std::string problem;
        auto contents = readFile(source, problem);
        if (!contents) {
            err << "korvel-tool: cannot read " << source << ": " << problem << "\n";
            return 2;
        }
        text = std::move(*contents);
    }

    // The sink holds a reference to `err`, so it must not stay installed after this call returns.
    const log::Sink previous = log::setSink([&err](log::Level level, std::string_view message) {
        err << "[" << log::levelName(level) << "] " << message << "\n";
    });
    MarkerManager& manager = MarkerManager::GetInstance();
    int status = 0;
    try {
        manager.parse(text);
        out << markerDataJson(manager.marker) << "\n";
    } catch (const std::exception& error) {
        err << "error: " << oneLine(error.what()) << "\n";
        status = 1;
    }
    log::setSink(previous);
    return status;
}

}  // namespace korvel
