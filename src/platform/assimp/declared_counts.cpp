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

bool plyType(std::string_view word) {
    static constexpr std::string_view kTypes[] = {
        "char", "uchar", "short", "ushort", "int",   "uint",   "float",   "double",
        "int8", "uint8", "int16", "uint16", "int32", "uint32", "float32", "float64"};
    for (std::string_view type : kTypes)
        if (word == type)
            return true;
    return false;
}

std::vector<std::string_view> wordsOf(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
            ++at;
        const std::size_t start = at;
        while (at < line.size() && line[at] != ' ' && line[at] != '\t')
            ++at;
        if (at > start)
            words.push_back(line.substr(start, at - start));
    }
    return words;
}

// One line of a PLY header as the format writes it.
bool plyLine(std::string_view line, bool first) {
    for (char c : line)
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t')
            return false;
    const std::vector<std::string_view> w = wordsOf(line);
    if (first)
        return w.size() == 1 && w[0] == "ply";
    if (w.empty())
        return false;
    if (w[0] == "comment" || w[0] == "obj_info")
        return true;
    if (w[0] == "format")
        return w.size() == 3 &&
               (w[1] == "ascii" || w[1] == "binary_little_endian" || w[1] == "binary_big_endian");
    if (w[0] == "element")
        return w.size() == 3 && count(w[2]).has_value();
    if (w[0] == "property")
        return (w.size() == 3 && plyType(w[1])) ||
               (w.size() == 5 && w[1] == "list" && plyType(w[2]) && plyType(w[3]));
    return false;
}

// The header's length up to and with its "end_header" line. The importer spins on headers that
// stray from the format (a binary body read with a garbled property list), so only headers made
// of the format's own lines go to it.
std::size_t plyHeaderLength(std::string_view all) {
    std::size_t at = 0;
    for (int line = 1; at < all.size() && at < kMostPlyHeaderBytes; ++line) {
        std::size_t end = all.find('\n', at);
        if (end == std::string_view::npos)
            break;
        std::string_view text = all.substr(at, end - at);
        if (!text.empty() && text.back() == '\r')
            text.remove_suffix(1);
        at = end + 1;
        if (line > 1 && text == "end_header")
            return at;
        if (!plyLine(text, line == 1))
            throw ModelError("the PLY model's header is malformed at line " + std::to_string(line));
    }
    throw ModelError("the PLY model's header has no end");
}

std::uint32_t littleEndian32(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

// A binary glTF: a 12-byte header with the file's length, then chunks, each its length and type
// before its data. The importer allocates what a chunk declares before reading it, so each
// length must fit in the bytes that are there.
void checkGlb(std::string_view all) {
    if (all.size() < 12)
        throw ModelError("the binary glTF model is shorter than its header");
    const std::uint32_t declared = littleEndian32(all, 8);
    if (declared > all.size())
        throw ModelError("the binary glTF model declares " + std::to_string(declared) +
                         " bytes, more than its " + std::to_string(all.size()));
    std::size_t at = 12;
    while (at < declared) {
        if (declared - at < 8)
            throw ModelError("the binary glTF model ends inside a chunk header");
        const std::uint32_t length = littleEndian32(all, at);
        if (length > declared - at - 8)
            throw ModelError("a chunk of the binary glTF model declares " + std::to_string(length) +
                             " bytes, more than the file holds");
        at += 8 + static_cast<std::size_t>(length);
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
    if (all.starts_with("glTF"))
        checkGlb(all);
    if (ply) {
        // Assimp can take minutes over a header without its end, or spin on a garbled one.
        checkPly(all.substr(0, plyHeaderLength(all)), all.size(), limits);
    }
}

}  // namespace korvel
