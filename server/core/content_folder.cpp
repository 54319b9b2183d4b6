/*
 * Finds JSON descriptions and media files below one root folder and reads them afresh at each
 * call. The JSON lookups share one path: the extension is added, the name is resolved to a real
 * file, and the text is parsed with a depth bound; media lookups stop at the resolved path. An
 * empty result means that no usable file is there, while an exception means that a file was found
 * but its text was refused. Nothing changes after construction, so the order of calls does not
 * matter.
 */
#include "core/content_folder.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

#include "core/bounded_json.h"

namespace korvel::server {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

constexpr std::size_t kMaxNameLength = 200;
// Descriptions nest a few levels (layouts, contents, their fields); far deeper is a broken file.
constexpr std::size_t kContentMaxDepth = 64;

}  // namespace

ContentFolder::ContentFolder(fs::path root) : root_(std::move(root)) {
    std::error_code error;
    const fs::path canonicalRoot = fs::canonical(root_, error);
    if (error || !fs::is_directory(canonicalRoot)) {
        throw ContentError("content folder " + root_.string() + " is not a readable folder");
    }
    // Absolute from here on, so a later change of working directory does not move the folder.
    root_ = canonicalRoot;
}

bool ContentFolder::isSafeName(std::string_view name) {
    // The length 3 is given by hand because the NUL belongs to the set; a plain literal would end
    // before it.
    return !name.empty() && name.size() <= kMaxNameLength && name.front() != '.' &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::optional<fs::path> ContentFolder::resolve(std::string_view folder,
                                               const std::vector<std::string>& names) const {
    fs::path candidate = root_ / folder;
    for (const std::string& name : names) {
        // Checked per name, so ".." fails on its leading dot. An empty list leaves candidate at
        // the folder itself, which the regular file test below refuses.
        if (!isSafeName(name))
            return std::nullopt;
        candidate /= name;
    }
    // Links are followed, the folder's own included, and the file must end up inside the folder
    // as resolved: the publisher may link within the content, a link never leads out of it.
    std::error_code error;
    const fs::path base = fs::canonical(root_ / folder, error);
    if (error)
        return std::nullopt;
    const fs::path resolved = fs::canonical(candidate, error);
    if (error || !fs::is_regular_file(resolved, error))
        return std::nullopt;
    // Compared component by component, not as text: /c/media2/x does not count as inside /c/media,
    // because "media2" differs from "media" and baseEnd stops short of the end.
    const auto [baseEnd, pathEnd] =
        std::mismatch(base.begin(), base.end(), resolved.begin(), resolved.end());
    if (baseEnd != base.end() || pathEnd == resolved.end())
        return std::nullopt;
    return resolved;
}

std::optional<ordered_json> ContentFolder::readJson(std::string_view folder,
                                                    std::string_view name) const {
    if (!isSafeName(name))
        return std::nullopt;
    // resolve checks the name again with its extension, so the 200 byte limit leaves 195 for the
    // name itself.
    const auto file = resolve(folder, {std::string(name) + ".json"});
    if (!file)
        return std::nullopt;
    std::ifstream in(*file, std::ios::binary);
    if (!in)
        return std::nullopt;
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    JsonFailure failure = JsonFailure::Malformed;
    auto value = parseBoundedOrderedJson(text, kContentMaxDepth, failure);
    if (!value) {
        throw ContentError(file->string() + (failure == JsonFailure::TooDeep
                                                 ? " nests deeper than " +
                                                       std::to_string(kContentMaxDepth) + " levels"
                                                 : " is not valid JSON"));
    }
    return value;
}

std::optional<ordered_json> ContentFolder::application(std::string_view appName) const {
    return readJson("apps", appName);
}

std::optional<ordered_json> ContentFolder::marker(std::string_view targetId) const {
    return readJson("markers", targetId);
}

std::optional<ordered_json> ContentFolder::cardHolder(std::string_view email) const {
    // The lookup only lowers the request's side, so on a case-sensitive file system the file must
    // have a lower-case name to be found.
    std::string lowered(email);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return readJson("cardholders", lowered);
}

std::optional<ordered_json> ContentFolder::game(std::string_view layerId) const {
    return readJson("games", layerId);
}

std::optional<fs::path> ContentFolder::mediaFile(const std::vector<std::string>& segments) const {
    return resolve("media", segments);
}

}  // namespace korvel::server
