#include "app/terminal_log_sink.h"

#include "engine/ui/rich_text.h"

namespace korvel {

std::string terminalLogLine(log::Level level, std::string_view message) {
    std::string line = "[" + std::string(log::levelName(level)) + "] ";
    // Only a message with a tag pays for the parse, and bytes of any other message stay as they
    // are.
    if (message.find('<') == std::string_view::npos)
        line += message;
    else
        line += RichText::parse(message, RichTextStyle{}).plainText();
    line += '\n';
    return line;
}

void installTerminalLogSink(std::FILE* stream) {
    log::setSink([stream](log::Level level, std::string_view message) {
        const std::string line = terminalLogLine(level, message);
        std::fwrite(line.data(), 1, line.size(), stream);
    });
}

}  // namespace korvel
