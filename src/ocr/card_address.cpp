/*
 * Picks the address in one pass over views of the text; a later match replaces an earlier one, and
 * only the final word is copied into a string.
 */
#include "ocr/card_address.h"

namespace korvel {

std::string cardAddress(std::string_view text) {
    std::string_view address;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of(" \n\r", start);
        const std::size_t stop = end == std::string_view::npos ? text.size() : end;
        const std::string_view word = text.substr(start, stop - start);
        if (word.find('@') != std::string_view::npos &&
            word.find_first_of("/?#&%") == std::string_view::npos)
            address = word;
        // Steps past the separator; after the last word this exceeds the size and ends the loop.
        start = stop + 1;
    }
    return std::string(address);
}

}  // namespace korvel
