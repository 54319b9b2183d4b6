#include "platform/stb/jpeg_tables.h"

namespace korvel {

namespace {

constexpr std::uint8_t kDefineHuffmanTables = 0xC4;
constexpr std::uint8_t kStartOfScan = 0xDA;
constexpr std::uint8_t kEndOfImage = 0xD9;
constexpr std::size_t kMaxCodes = 256;

bool isStandalone(std::uint8_t marker) {
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8);
}

// The tables of one DHT segment body.
std::string huffmanSegmentProblem(std::span<const std::uint8_t> body) {
    std::size_t at = 0;
    while (at < body.size()) {
        if (body.size() - at < 17)
            return "truncated Huffman table";
        std::size_t codes = 0;
        for (std::size_t i = 1; i <= 16; ++i)
            codes += body[at + i];
        if (codes > kMaxCodes)
            return "Huffman table with more than 256 codes";
        at += 17;
        if (body.size() - at < codes)
            return "Huffman table longer than its segment";
        at += codes;
    }
    return {};
}

// Index of the next marker's 0xFF after entropy-coded data that starts at `at`. As in the
// decoder, a run of 0xFF followed by 0x00 is a stuffed data byte and restart markers belong to
// the data.
std::size_t skipEntropyData(std::span<const std::uint8_t> bytes, std::size_t at) {
    while (at < bytes.size()) {
        if (bytes[at] != 0xFF) {
            ++at;
            continue;
        }
        std::size_t next = at + 1;
        while (next < bytes.size() && bytes[next] == 0xFF)
            ++next;
        if (next >= bytes.size())
            return bytes.size();
        if (bytes[next] != 0x00 && !(bytes[next] >= 0xD0 && bytes[next] <= 0xD7))
            return at;
        at = next + 1;
    }
    return bytes.size();
}

}  // namespace

std::string jpegHuffmanTableProblem(std::span<const std::uint8_t> bytes) {
    std::size_t at = 2;  // after SOI
    while (at < bytes.size()) {
        if (bytes[at] != 0xFF) {
            ++at;  // stray byte between segments; stb skips it too
            continue;
        }
        while (at < bytes.size() && bytes[at] == 0xFF)
            ++at;  // fill bytes
        if (at >= bytes.size())
            break;
        const std::uint8_t marker = bytes[at++];
        if (marker == kEndOfImage)
            break;
        if (isStandalone(marker))
            continue;
        if (bytes.size() - at < 2)
            return marker == kDefineHuffmanTables ? "truncated Huffman table" : std::string();
        const std::size_t length = (std::size_t{bytes[at]} << 8) | bytes[at + 1];
        // The decoder reads a table cut off by the end of the stream as if zeros followed.
        if (marker == kDefineHuffmanTables && bytes.size() - at < length)
            return "truncated Huffman table";
        if (length < 2 || bytes.size() - at < length)
            break;
        if (marker == kDefineHuffmanTables) {
            if (std::string problem = huffmanSegmentProblem(bytes.subspan(at + 2, length - 2));
                !problem.empty()) {
                return problem;
            }
        }
        at += length;
        if (marker == kStartOfScan)
            at = skipEntropyData(bytes, at);
    }
    return {};
}

}  // namespace korvel
