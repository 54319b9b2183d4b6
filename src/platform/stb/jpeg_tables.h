#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace korvel {

// Walks the marker segments of a JPEG stream, entropy-coded data included, and checks every
// Huffman table definition: at most 256 codes per table, all inside its segment. stb_image
// trusts those counts and writes past its table when they lie, so a stream is checked before stb
// sees it. Returns the problem, empty when there is none; a truncated stream is left to the
// decoder to report.
std::string jpegHuffmanTableProblem(std::span<const std::uint8_t> bytes);

}  // namespace korvel
