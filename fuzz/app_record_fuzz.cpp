// The content server's application record read as the information page reads it: the record
// taken from the answer, its terms converted from HTML to the label's markup and parsed as the
// label parses them, its description's line breaks, its brand colour checked.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/ui/rich_text.h"
#include "shell/application_record.h"
#include "shell/rich_text_html_interpreter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvel;
    const std::string_view answer(reinterpret_cast<const char*>(data), size);
    const auto record = readApplicationRecord(answer);
    if (!record)
        return 0;
    RichTextHTMLInterpreter interpreter;
    interpreter.tags = {{"<b>", "<b>"},
                        {"</b>", "</b>"},
                        {"<a href=\"", "<color=#5AB4FF><link=\""},
                        {"</a>", "</link></color>"},
                        {"<p>", ""},
                        {"</p>", "/n"}};
    RichText::parse(interpreter.Interpret(record->disclaimer), RichTextStyle{});
    RichText::parse(replaceAll(record->description, "<br />", "\n"), RichTextStyle{});
    if (isBrandColour(record->couleur))
        RichText::parse("<color=" + record->couleur + ">x</color>", RichTextStyle{});
    return 0;
}
