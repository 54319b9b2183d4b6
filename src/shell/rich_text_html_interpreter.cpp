/*
 * Converts text by successive whole-text replacements, each working on the result of the one
 * before.
 */
#include "shell/rich_text_html_interpreter.h"

namespace korvel {

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
    // An empty `from` is found everywhere without moving `at` forward, so the loop would never
    // end.
    if (from.empty())
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    for (std::size_t found = text.find(from); found != std::string_view::npos;
         found = text.find(from, at)) {
        out.append(text.substr(at, found - at));
        out.append(to);
        at = found + from.size();
    }
    out.append(text.substr(at));
    return out;
}

void RichTextHTMLInterpreter::Interpret() {
    if (inputText.empty())
        return;
    outputText = Interpret(inputText);
}

std::string RichTextHTMLInterpreter::Interpret(std::string_view htmlText) const {
    // Source line breaks go first; done later, this would also turn the newlines made from "<br
    // />" into spaces.
    std::string text = replaceAll(htmlText, "\n", " ");
    text = replaceAll(text, "<br />", "\n");
    for (const Tag& tag : tags)
        text = replaceAll(text, tag.htmlTag, tag.richTag);
    return replaceAll(text, "/n", "\n");
}

}  // namespace korvel
