/*
 * Filters recognised words by confidence, pairing words, confidences and boxes by index. Frames
 * and text are filled in separate passes, because a box can count without a word.
 */
#include "ocr/confident_words.h"

#include <algorithm>

namespace korvel {

namespace {

// The views point into `text`, which must outlive them.
std::vector<std::string_view> splitWords(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of(" \n", start);
        const std::size_t stop = end == std::string_view::npos ? text.size() : end;
        // Neighbouring separators make no empty word, so blanks take up no index.
        if (stop > start)
            words.push_back(text.substr(start, stop - start));
        start = stop + 1;
    }
    return words;
}

}  // namespace

ConfidentWords confidentWords(std::string_view utf8, std::span<const int> confidences,
                              std::span<const WordBox> boxes, int minimumConfidence) {
    ConfidentWords result;
    const std::size_t paired = std::min(confidences.size(), boxes.size());
    for (std::size_t i = 0; i < paired; ++i) {
        if (confidences[i] >= minimumConfidence)
            result.frames.push_back(boxes[i]);
    }
    const std::vector<std::string_view> words = splitWords(utf8);
    // With 5 confidences, 4 boxes and 3 words, four boxes can be framed but only three words
    // logged.
    const std::size_t named = std::min(paired, words.size());
    for (std::size_t i = 0; i < named; ++i) {
        // Logged before the threshold test, so rejected words appear too.
        result.logLines.push_back(std::string(words[i]) + " -> " + std::to_string(confidences[i]));
        if (confidences[i] >= minimumConfidence)
            result.text.append(words[i]).append(" ");
    }
    return result;
}

}  // namespace korvel
