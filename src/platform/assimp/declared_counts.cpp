#include "platform/assimp/declared_counts.h"

#include <cctype>
#include <charconv>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/assimp/model_error.h"

namespace korvel {
namespace {

constexpr std::size_t kMostPlyHeaderBytes = 65536;

// Reads whitespace-separated words, skipping `#` comments to the end of their line.
class HeaderWords {
  public:
    explicit HeaderWords(std::string_view text) : text_(text) {}

    std::string_view next() {
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c == '#') {
                while (at_ < text_.size() && text_[at_] != '\n')
                    ++at_;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                ++at_;
            } else {
                break;
            }
        }
        const std::size_t start = at_;
        while (at_ < text_.size() && !std::isspace(static_cast<unsigned char>(text_[at_])))
            ++at_;
        return text_.substr(start, at_ - start);
    }

    bool done() const { return at_ >= text_.size(); }

  private:
    std::string_view text_;
    std::size_t at_ = 0;
};

// A count as written, or nothing when the word does not start with a digit. Numbers too large
// for 64 bits read as the largest one: they are refused all the same.
std::optional<std::uintmax_t> count(std::string_view word) {
    std::uintmax_t value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error == std::errc::result_out_of_range)
        return UINTMAX_MAX;
    // The importers read the digits a word starts with and ignore the rest.
    if (error != std::errc() || end == word.data())
        return std::nullopt;
    return value;
}

void check(const char* what, std::uintmax_t declared, std::uintmax_t fileBytes,
           const ModelLimits& limits) {
    if (std::string_view(what) == "vertices" && declared > limits.maxVertices)
        throw ModelError("the model declares " + std::to_string(declared) +
                         " vertices, more than the limit of " + std::to_string(limits.maxVertices));
    if (declared > fileBytes / kMinElementBytes)
        throw ModelError("the model declares " + std::to_string(declared) + " " + what +
                         ", more than its " + std::to_string(fileBytes) + " bytes can hold");
}

// "[ST][C][N][4][n]OFF", then the vertex, face and edge counts (the keyword may be missing).
void checkOff(std::string_view text, std::uintmax_t fileBytes, const ModelLimits& limits) {
    HeaderWords words(text);
    std::string_view word = words.next();
    if (word.size() >= 3 && word.substr(word.size() - 3) == "OFF")
        word = words.next();
    const auto vertices = count(word);
    const auto faces = count(words.next());
    if (!vertices || !faces)
        return;
    check("vertices", *vertices, fileBytes, limits);
    check("faces", *faces, fileBytes, limits);
}

// "element <name> <count>" lines up to "end_header".
void checkPly(std::string_view text, std::uintmax_t fileBytes, const ModelLimits& limits) {
    HeaderWords words(text);
    if (words.next() != "ply")
        return;
    while (!words.done()) {
        const std::string_view word = words.next();
        if (word == "end_header")
            return;
        if (word != "element")
            continue;
        const std::string_view name = words.next();
        const auto declared = count(words.next());
        if (declared)
            check(name == "vertex" ? "vertices" : "elements", *declared, fileBytes, limits);
    }
}

}  // namespace

void checkDeclaredCounts(std::span<const std::uint8_t> bytes, const std::string& extension,
                         const ModelLimits& limits) {
    // The headers are short: the first kilobytes hold them (a binary PLY's body is not text).
    const std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const bool off = extension == ".off";
    const bool ply = extension == ".ply" || all.starts_with("ply");
    if (off)
        checkOff(all.substr(0, 4096), all.size(), limits);
    if (ply) {
        // Assimp can take minutes over a header without its end.
        const std::size_t end = all.substr(0, kMostPlyHeaderBytes).find("end_header");
        if (end == std::string_view::npos)
            throw ModelError("the PLY model's header has no end");
        checkPly(all.substr(0, end + 10), all.size(), limits);
    }
}

}  // namespace korvel
