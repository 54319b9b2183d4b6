#include "app/terminal_log_sink.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <span>

#include "engine/ui/rich_text.h"

namespace korvel {
namespace {

// The start of each info line that marks a step of the session a person follows.
constexpr std::string_view kMilestones[] = {
    "korvel-server started at ", "detected new Marker: ",
    "Content placed on marker ", "<color=red>TargetDeleted</color>",
    "##### Send stat complete!", "Finished Uploading Screenshot",
    "Screenshot written to ",    "Scene written to ",
};

// Warnings of the system that report that all is well: details, not warnings, for a person.
constexpr std::string_view kReassurances[] = {
    "Ok Permission",
    "waiting before getting lat and lon",
};

struct Explanation {
    std::string_view message;
    std::string_view shown;
};

// Warnings whose bare text says too little; each is explained the first time only.
constexpr Explanation kExplanations[] = {
    {"No Permission",
     "No Permission: korvel may not use the device's location (permission "
     "android.permission.ACCESS_FINE_LOCATION), so the statistics of this run carry no "
     "position; --set location=LAT,LON gives it one"},
};

bool startsWithAny(std::string_view message, std::span<const std::string_view> starts) {
    return std::ranges::any_of(starts,
                               [message](std::string_view s) { return message.starts_with(s); });
}

// The message's lines joined by spaces, blank lines dropped.
std::string oneLine(std::string_view text) {
    std::string line;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view part = text.substr(0, end);
        if (part.find_first_not_of(" \t\r") != std::string_view::npos) {
            if (!line.empty())
                line += ' ';
            line += part;
        }
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return line;
}

}  // namespace

std::string terminalLogLine(log::Level level, std::string_view message) {
    std::string line = "[" + std::string(log::levelName(level)) + "] ";
    // Only a message with a tag pays for the parse, and bytes of any other message stay as they
    // are.
    if (message.find('<') == std::string_view::npos)
        line += oneLine(message);
    else
        line += oneLine(RichText::parse(message, RichTextStyle{}).plainText());
    line += '\n';
    return line;
}

std::optional<std::string> TerminalLog::lineFor(log::Level level, std::string_view message) {
    if (options_.verbose)
        return terminalLogLine(level, message);
    if (level < options_.level || level == log::Level::Debug)
        return std::nullopt;
    if (level == log::Level::Info && !startsWithAny(message, kMilestones))
        return std::nullopt;
    if (level == log::Level::Warning && startsWithAny(message, kReassurances))
        return std::nullopt;
    const auto explanation = std::ranges::find(kExplanations, message, &Explanation::message);
    if (explanation != std::end(kExplanations)) {
        if (!explained_.emplace(message).second)
            return std::nullopt;
        return terminalLogLine(level, explanation->shown);
    }
    return terminalLogLine(level, message);
}

void installTerminalLogSink(TerminalOptions options, std::FILE* stream) {
    auto terminal = std::make_shared<TerminalLog>(options);
    log::setSink([terminal, stream](log::Level level, std::string_view message) {
        if (const auto line = terminal->lineFor(level, message))
            std::fwrite(line->data(), 1, line->size(), stream);
    });
}

}  // namespace korvel
