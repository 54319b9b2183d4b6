/*
 * Parses the text of a timed session into commands sorted by time. parseArScript takes the text
 * line by line and reads a time, then a verb, then the arguments that the verb's entry in the
 * syntax table asks for. Checks on values, which the table cannot express, follow for a few kinds.
 * The first problem ends the parse with an error and an empty command list, so a caller gets the
 * whole script or none of it.
 */
#include "platform/simulated/ar_script.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

#include "platform/ar_platform.h"

namespace korvel {

namespace {

// Describes what may follow a verb, in reading order: a word, then numbers, then free text.
struct Syntax {
    ScriptCommand::Kind kind;
    // The parser takes one word whenever this is above 0; a larger count would not make it read
    // more.
    int names;    // leading word arguments
    int numbers;  // then numbers
    bool restIsText;
    // Has a meaning only together with restIsText; without that flag, leftover words are an error.
    bool optionalText;
    // When empty, the word may be anything.
    std::vector<std::string> allowedWords;
};

// The transparent std::less<> lets find() take a string_view without building a string for the
// lookup.
const std::map<std::string, Syntax, std::less<>>& syntaxTable() {
    using K = ScriptCommand::Kind;
    static const std::map<std::string, Syntax, std::less<>> table = {
        {"recognise", {K::Recognise, 1, 0, true, true, {}}},
        {"found", {K::Found, 0, 0, false, false, {}}},
        {"lost", {K::Lost, 0, 0, false, false, {}}},
        {"pose", {K::Pose, 0, 6, false, false, {}}},
        {"press", {K::Press, 1, 0, false, false, {}}},
        {"tap", {K::Tap, 0, 2, false, false, {}}},
        {"tapnode", {K::TapNode, 1, 0, false, false, {}}},
        {"drag", {K::Drag, 0, 5, false, false, {}}},
        {"pinch", {K::Pinch, 0, 5, false, false, {}}},
        {"type", {K::Type, 1, 0, true, false, {}}},
        {"slide", {K::Slide, 1, 1, false, false, {}}},
        {"resize", {K::Resize, 0, 2, false, false, {}}},
        {"turn", {K::Turn, 1, 0, false, false, {"portrait", "landscape"}}},
        {"network", {K::Network, 1, 0, false, false, {"on", "off"}}},
        {"focus", {K::Focus, 1, 0, false, false, {"lost", "gained"}}},
        {"pause", {K::Pause, 1, 0, false, false, {"on", "off"}}},
        {"formats", {K::Formats, 0, 0, true, true, {}}},
        {"fullscreen", {K::Fullscreen, 1, 0, false, false, {}}},
        {"back", {K::Back, 0, 0, false, false, {}}},
        {"quit", {K::Quit, 0, 0, false, false, {}}},
    };
    return table;
}

// The whole word has to be a number: "1.5s" fails because ptr stops before the end, and an empty
// word fails in from_chars. That function also accepts "inf" and "nan", which isfinite turns away.
bool parseNumber(std::string_view word, double& out) {
    const char* end = word.data() + word.size();
    auto [ptr, ec] = std::from_chars(word.data(), end, out);
    return ec == std::errc() && ptr == end && std::isfinite(out);
}

// Splits off the next blank-separated word.
std::string_view nextWord(std::string_view& rest) {
    const auto start = rest.find_first_not_of(" \t");
    if (start == std::string_view::npos) {
        rest = {};
        return {};
    }
    rest.remove_prefix(start);
    const auto end = rest.find_first_of(" \t");
    std::string_view word = rest.substr(0, end);
    // The rest keeps its leading blanks, which the next call skips: "tap 5 6" gives "tap" and
    // leaves " 5 6". Both are views into the caller's text, which must outlive them.
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
    return word;
}

// Stripping '\r' as well lets scripts with CRLF line ends parse.
std::string trim(std::string_view s) {
    const auto start = s.find_first_not_of(" \t\r");
    if (start == std::string_view::npos)
        return {};
    const auto end = s.find_last_not_of(" \t\r");
    return std::string(s.substr(start, end - start + 1));
}

std::string lineError(int line, const std::string& what) {
    return "line " + std::to_string(line) + ": " + what;
}

}  // namespace

ScriptParseResult parseArScript(std::string_view text) {
    ScriptParseResult result;
    int lineNumber = 0;
    std::size_t pos = 0;
    // With `<=` a text that ends in a newline, or is empty, yields one more blank line, which is
    // skipped. After a last line without a newline, pos becomes size + 1 and the loop ends.
    while (pos <= text.size()) {
        const auto newline = text.find('\n', pos);
        std::string_view line = text.substr(
            pos, newline == std::string_view::npos ? std::string_view::npos : newline - pos);
        pos = newline == std::string_view::npos ? text.size() + 1 : newline + 1;
        ++lineNumber;

        const std::string trimmed = trim(line);
        if (trimmed.empty() || trimmed.front() == '#')
            continue;
        std::string_view rest = trimmed;

        ScriptCommand command;
        command.line = lineNumber;
        // A missing time fails here too, as nextWord then gives an empty word.
        if (!parseNumber(nextWord(rest), command.time) || command.time < 0) {
            result.error = lineError(lineNumber, "expected a time in seconds first");
            result.commands.clear();
            return result;
        }
        const std::string_view verb = nextWord(rest);
        const auto it = syntaxTable().find(verb);
        if (it == syntaxTable().end()) {
            result.error = lineError(lineNumber, "unknown command '" + std::string(verb) + "'");
            result.commands.clear();
            return result;
        }
        const Syntax& syntax = it->second;
        command.kind = syntax.kind;
        std::string problem;
        if (syntax.names > 0) {
            command.name = std::string(nextWord(rest));
            if (command.name.empty()) {
                problem = "'" + std::string(verb) + "' needs an argument";
            } else if (!syntax.allowedWords.empty() &&
                       std::find(syntax.allowedWords.begin(), syntax.allowedWords.end(),
                                 command.name) == syntax.allowedWords.end()) {
                problem = "'" + std::string(verb) + "' does not take '" + command.name + "'";
            }
        }
        // A number that fails still pushes a 0, but the problem ends the loop and the command is
        // never handed out.
        for (int i = 0; problem.empty() && i < syntax.numbers; ++i) {
            double value = 0;
            if (!parseNumber(nextWord(rest), value)) {
                problem = "'" + std::string(verb) + "' needs " + std::to_string(syntax.numbers) +
                          " number(s)";
            }
            command.numbers.push_back(value);
        }
        if (problem.empty()) {
            if (syntax.restIsText) {
                command.text = trim(rest);
                // "recognise" and "formats" may stop here without a text; "type" may not.
                if (command.text.empty() && !syntax.optionalText) {
                    problem = "'" + std::string(verb) + "' needs a text";
                }
            } else if (!trim(rest).empty()) {
                problem = "unexpected '" + trim(rest) + "' after '" + std::string(verb) + "'";
            }
        }
        if (problem.empty() && (command.kind == ScriptCommand::Kind::Drag ||
                                command.kind == ScriptCommand::Kind::Pinch)) {
            // The duration is the last of the five numbers of both commands; 0 is accepted.
            if (command.numbers.back() < 0)
                problem = "a duration cannot be negative";
        }
        if (problem.empty() && command.kind == ScriptCommand::Kind::Formats) {
            // Checks each name now, so a misspelt format is refused with its line number. An empty
            // list passes: the first nextWord is empty and ends the loop.
            for (std::string_view names = command.text; problem.empty();) {
                const std::string_view name = nextWord(names);
                if (name.empty())
                    break;
                if (!cameraPixelFormatNamed(name))
                    problem = "unknown camera pixel format '" + std::string(name) + "'";
            }
        }
        if (problem.empty() && command.kind == ScriptCommand::Kind::Resize &&
            (command.numbers[0] < 1 || command.numbers[1] < 1 || command.numbers[0] > 16384 ||
             command.numbers[1] > 16384)) {
            problem = "a screen size must be between 1 and 16384";
        }
        if (!problem.empty()) {
            result.error = lineError(lineNumber, problem);
            result.commands.clear();
            return result;
        }
        result.commands.push_back(std::move(command));
    }
    // Lines may stand in any order of time. The sort must be stable to keep file order among equal
    // times: lines at 2, 1 and 2 seconds come out as the second, the first, the third.
    std::stable_sort(
        result.commands.begin(), result.commands.end(),
        [](const ScriptCommand& a, const ScriptCommand& b) { return a.time < b.time; });
    return result;
}

}  // namespace korvel
