/*
 * Looks up the text from the last dot onwards, in lower case, in a fixed table, and falls back to
 * the generic binary type when there is no dot or no match.
 */
#include "core/media_types.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace korvel::server {

std::string mediaType(std::string_view fileName) {
    // Keys include the dot and must be lower case, since only the file's extension is lowered. The
    // array size has to grow with a new entry.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kTypes = {{
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".webp", "image/webp"},
        {".mp4", "video/mp4"},
        {".mp3", "audio/mpeg"},
        {".wav", "audio/wav"},
        {".ogg", "audio/ogg"},
        {".glb", "model/gltf-binary"},
        {".fbx", "application/octet-stream"},
        {".vcf", "text/vcard; charset=utf-8"},
        {".zip", "application/zip"},
        {".json", "application/json; charset=utf-8"},
        {".txt", "text/plain; charset=utf-8"},
        {".html", "text/html; charset=utf-8"},
    }};
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos)
        return "application/octet-stream";
    // "a.tar.ZIP" gives ".ZIP", then ".zip" and "application/zip".
    std::string extension(fileName.substr(dot));
    // The unsigned char parameter matters: tolower is undefined for negative values other than
    // EOF.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto& [known, type] : kTypes) {
        if (extension == known)
            return std::string(type);
    }
    return "application/octet-stream";
}

}  // namespace korvel::server
