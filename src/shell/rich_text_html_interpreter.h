#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvel {

// One pair of the replacement table: an HTML tag and the rich-text label's markup for it.
struct Tag {
    std::string htmlTag;
    std::string richTag;
};

// Turns the simple HTML of the content server's texts into the rich-text label's markup: line
// breaks of the source become spaces, "<br />" and "/n" newlines, and each tag of `tags` its
// markup, in table order. A configuration object kept with the screens.
class RichTextHTMLInterpreter {
  public:
    std::string inputText;
    std::string outputText;
    std::vector<Tag> tags;

    // Converts `inputText` into `outputText`; an empty `inputText` changes nothing.
    void Interpret();
    std::string Interpret(std::string_view htmlText) const;
};

// Replaces every occurrence of `from` in `text` by `to`, scanning once from left to right: the
// replacement is never searched again, so a `to` that holds `from` ends.
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to);

}  // namespace korvel
