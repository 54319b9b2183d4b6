/*
 * Brings the pictures listed in a content folder into the target store, once for each application
 * found there. The list is read first, then the application names, and each target is then checked
 * against the store before its picture is loaded. A bad entry adds a line to the returned errors
 * and the loop goes on with the next one.
 */
#include "targets/content_targets.h"

#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

namespace korvel::server {
namespace {

constexpr std::uintmax_t kMaxPictureBytes = std::uintmax_t{64} << 20;

// Joining an absolute path to a folder drops the folder, and a \"..\" part can climb out of it.
// The test looks at the parts alone, so a/../b.png is refused too.
bool safeRelative(const std::filesystem::path& p) {
    if (p.empty() || p.is_absolute() || p.has_root_name())
        return false;
    for (const auto& part : p) {
        if (part == "..")
            return false;
    }
    return true;
}

}  // namespace

std::vector<std::string> importContentTargets(TargetStore& store,
                                              const std::filesystem::path& content,
                                              const std::function<bool()>& stopping) {
    std::vector<std::string> errors;
    const auto folder = content / "targets";
    std::ifstream in(folder / "targets.json", std::ios::binary);
    // A folder without a list is no error: there is nothing to import.
    if (!in)
        return errors;
    // With exceptions off, broken JSON gives a discarded value, which the is_object test below
    // turns down.
    const auto json = nlohmann::json::parse(in, nullptr, false);
    if (!json.is_object() || !json.contains("targets") || !json["targets"].is_array()) {
        errors.push_back((folder / "targets.json").string() + " is not a list of targets");
        return errors;
    }
    std::vector<std::string> apps;
    std::error_code ec;
    // With ec passed, a missing apps folder gives an empty loop instead of an exception; no target
    // is then missing anywhere and nothing is added.
    for (const auto& entry : std::filesystem::directory_iterator(content / "apps", ec)) {
        if (entry.path().extension() == ".json")
            apps.push_back(entry.path().stem().string());
    }
    for (const auto& t : json["targets"]) {
        if (stopping())
            break;
        if (!t.is_object()) {
            errors.push_back("target entry is not an object: " + t.dump());
            continue;
        }
        const std::string id = t.value("id", "");
        const std::string picture = t.value("picture", "");
        if (id.empty() || !safeRelative(picture)) {
            errors.push_back("target entry without id or with an unsafe picture name: " + t.dump());
            continue;
        }
        // Collects just the applications that lack this target, so the picture is read at most
        // once, and not at all when none do.
        std::vector<std::string> missing;
        for (const auto& app : apps) {
            if (!store.contains(app, id))
                missing.push_back(app);
        }
        if (missing.empty())
            continue;
        const auto file = folder / picture;
        // The size is checked before reading, so an oversized picture is never loaded. A
        // successful call clears ec, so an earlier error does not carry over.
        const auto bytes = std::filesystem::file_size(file, ec);
        if (ec || bytes > kMaxPictureBytes) {
            errors.push_back("target " + id + ": picture " + file.string() +
                             " is missing or larger than 64 MiB");
            continue;
        }
        std::ifstream pictureIn(file, std::ios::binary);
        // The extra parentheses keep this from being parsed as a function declaration.
        const std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(pictureIn)),
                                             std::istreambuf_iterator<char>());
        for (const auto& app : missing) {
            TargetStore::NewTarget target{app,
                                          id,
                                          t.value("name", id),
                                          t.value("metadata", ""),
                                          t.value("width", 0.0),
                                          t.value("height", 0.0)};
            // An empty string means success. A failure for one application does not keep the
            // others from getting the target.
            if (auto error = store.add(target, data); !error.empty())
                errors.push_back("target " + id + " of " + app + ": " + error);
        }
    }
    return errors;
}

}  // namespace korvel::server
