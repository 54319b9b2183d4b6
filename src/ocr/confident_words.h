#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvel {

// A word's frame as the OCR engine reports it: pixels, rows counted from the image's top.
struct WordBox {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    bool operator==(const WordBox&) const = default;
};

// What one recognition keeps of the engine's words.
struct ConfidentWords {
    // The kept words in reading order, each followed by one space.
    std::string text;
    // The frames of the kept words.
    std::vector<WordBox> frames;
    // "word -> confidence" for every word that has a box and a confidence.
    std::vector<std::string> logLines;
};

// Keeps the words of `utf8` (split at spaces and line feeds) whose confidence reaches
// `minimumConfidence`. Words, confidences and boxes are paired by position; a position that one
// of them lacks pairs nothing, and a box with a kept confidence is framed even when the text has
// fewer words.
ConfidentWords confidentWords(std::string_view utf8, std::span<const int> confidences,
                              std::span<const WordBox> boxes, int minimumConfidence);

}  // namespace korvel
