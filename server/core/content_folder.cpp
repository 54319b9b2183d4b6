#include "core/content_folder.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

namespace korvel::server {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

constexpr std::size_t kMaxNameLength = 200;

}  // namespace

ContentFolder::ContentFolder(fs::path root) : root_(std::move(root)) {
    std::error_code error;
    const fs::path canonicalRoot = fs::canonical(root_, error);
    if (error || !fs::is_directory(canonicalRoot)) {
        throw ContentError("content folder " + root_.string() + " is not a readable folder");
    }
    root_ = canonicalRoot;
    mediaRoot_ = fs::weakly_canonical(root_ / "media");
}

bool ContentFolder::isSafeName(std::string_view name) {
    return !name.empty() && name.size() <= kMaxNameLength && name.front() != '.' &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::optional<ordered_json> ContentFolder::readJson(std::string_view folder,
                                                    std::string_view name) const {
    if (!isSafeName(name))
        return std::nullopt;
    const fs::path file = root_ / folder / (std::string(name) + ".json");
    std::error_code error;
    if (!fs::is_regular_file(file, error))
        return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    ordered_json value = ordered_json::parse(text, nullptr, false);
    if (value.is_discarded())
        throw ContentError(file.string() + " is not valid JSON");
    return value;
}

std::optional<ordered_json> ContentFolder::application(std::string_view appName) const {
    return readJson("apps", appName);
}

std::optional<ordered_json> ContentFolder::marker(std::string_view targetId) const {
    return readJson("markers", targetId);
}

std::optional<ordered_json> ContentFolder::cardHolder(std::string_view email) const {
    std::string lowered(email);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return readJson("cardholders", lowered);
}

std::optional<ordered_json> ContentFolder::game(std::string_view layerId) const {
    return readJson("games", layerId);
}

std::optional<fs::path> ContentFolder::mediaFile(const std::vector<std::string>& segments) const {
    fs::path candidate = mediaRoot_;
    for (const std::string& segment : segments) {
        if (!isSafeName(segment))
            return std::nullopt;
        candidate /= segment;
    }
    // Resolve symbolic links and make sure the file is still below media/.
    std::error_code error;
    const fs::path resolved = fs::canonical(candidate, error);
    if (error || !fs::is_regular_file(resolved, error))
        return std::nullopt;
    const auto [rootEnd, pathEnd] =
        std::mismatch(mediaRoot_.begin(), mediaRoot_.end(), resolved.begin(), resolved.end());
    if (rootEnd != mediaRoot_.end())
        return std::nullopt;
    return resolved;
}

}  // namespace korvel::server
