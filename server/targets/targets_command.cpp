/*
 * Runs the targets command: reads the flags into a map, opens the store in the given data folder
 * and adds, removes or lists targets there. The folder and application are checked before any
 * action runs, so the helpers read the application without testing for it. Results go to one
 * stream and errors to another. The exit code is 0 on success, 1 when the work itself fails and 2
 * when the arguments are wrong.
 */
#include "targets/targets_command.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>

#include <nlohmann/json.hpp>

#include "targets/target_store.h"

namespace korvel::server {
namespace {

constexpr std::uintmax_t kMaxPictureBytes = std::uintmax_t{64} << 20;

struct Arguments {
    std::string action;
    // Keyed by the flag with its dashes, as in "--app".
    std::map<std::string, std::string> values;
    bool json = false;
};

std::optional<double> number(const std::string& text) {
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up: "0.2" is taken, while "0.2m" and "0,2" stop early and are
    // refused, whatever the locale. Words such as "inf" do parse here; the store's own check of
    // the record turns them down.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

int usage(std::ostream& err, const std::string& message) {
    err << "korvel-server targets: " << message << "\n";
    return 2;
}

int add(TargetStore& store, const Arguments& a, std::ostream& out, std::ostream& err) {
    for (const char* needed : {"--id", "--picture", "--width", "--height"}) {
        if (!a.values.contains(needed))
            return usage(err, std::string("add: ") + needed + " is required");
    }
    const auto width = number(a.values.at("--width"));
    const auto height = number(a.values.at("--height"));
    if (!width || !height)
        return usage(err, "add: --width and --height want numbers of metres");
    const std::filesystem::path file = a.values.at("--picture");
    std::error_code ec;
    // Asked before reading, so that an oversized file is never loaded into memory.
    const auto size = std::filesystem::file_size(file, ec);
    if (ec) {
        err << "korvel-server targets: cannot read the picture " << file.string() << "\n";
        return 1;
    }
    if (size > kMaxPictureBytes) {
        err << "korvel-server targets: the picture " << file.string() << " is larger than 64 MiB\n";
        return 1;
    }
    std::ifstream in(file, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    // A flag that was not given reads as an empty text. For the name, the store then uses the id.
    const auto value = [&](const char* key) {
        const auto it = a.values.find(key);
        return it == a.values.end() ? std::string() : it->second;
    };
    const TargetStore::NewTarget target{value("--app"),      value("--id"), value("--name"),
                                        value("--metadata"), *width,        *height};
    if (const std::string error = store.add(target, bytes); !error.empty()) {
        err << "korvel-server targets: " << error << "\n";
        return 1;
    }
    out << "added " << target.id << " to " << target.app << "\n";
    return 0;
}

int list(const TargetStore& store, const Arguments& a, std::ostream& out) {
    // An application without targets is no error: the plain list prints nothing, the JSON one an
    // empty array, and both return 0.
    const auto targets = store.list(a.values.at("--app"));
    if (a.json) {
        nlohmann::ordered_json all = nlohmann::ordered_json::array();
        for (const StoredTarget& t : targets) {
            all.push_back({{"id", t.id},
                           {"name", t.name},
                           {"width", t.width},
                           {"height", t.height},
                           {"metadata", t.metadata},
                           {"features", t.featureCount}});
        }
        // Names and metadata are stored with only their length checked, so they may not be valid
        // UTF-8. The default handler would throw an exception that the command does not catch;
        // this one writes a replacement character.
        out << all.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
        return 0;
    }
    for (const StoredTarget& t : targets) {
        out << t.id << "\t" << t.name << "\t" << t.width << " x " << t.height << " m\t"
            << t.featureCount << " features\n";
    }
    return 0;
}

}  // namespace

int runTargetsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty())
        return usage(err, "add, remove or list is required");
    Arguments a;
    a.action = args.front();
    for (std::size_t i = 1; i < args.size(); ++i) {
        // With any other action the flag falls through to the key check and is refused as
        // unexpected.
        if (args[i] == "--json" && a.action == "list") {
            a.json = true;
            continue;
        }
        static const char* const kKeys[] = {"--data", "--app",      "--id",    "--picture",
                                            "--name", "--metadata", "--width", "--height"};
        if (std::find(std::begin(kKeys), std::end(kKeys), args[i]) == std::end(kKeys))
            return usage(err, "unexpected argument '" + args[i] + "'");
        if (i + 1 >= args.size())
            return usage(err, "missing value after '" + args[i] + "'");
        // The next argument is taken as the value even if it looks like a flag: "--name --app"
        // sets the name to "--app". A repeated flag keeps its last value.
        a.values[args[i]] = args[i + 1];
        ++i;
    }
    if (a.action != "add" && a.action != "remove" && a.action != "list")
        return usage(err, "unknown action '" + a.action + "': add, remove or list");
    if (!a.values.contains("--data") || !a.values.contains("--app"))
        return usage(err, a.action + ": --data DIR and --app NAME are required");
    try {
        // Opening creates the folder and database when they do not exist, even for a list, so the
        // checks above come first.
        TargetStore store(a.values.at("--data"));
        if (a.action == "add")
            return add(store, a, out, err);
        if (a.action == "list")
            return list(store, a, out);
        if (!a.values.contains("--id"))
            return usage(err, "remove: --id is required");
        if (!store.remove(a.values.at("--app"), a.values.at("--id"))) {
            err << "korvel-server targets: no target " << a.values.at("--id") << " in application "
                << a.values.at("--app") << "\n";
            return 1;
        }
        out << "removed " << a.values.at("--id") << " from " << a.values.at("--app") << "\n";
        return 0;
    } catch (const TargetStoreError& error) {
        err << "korvel-server targets: " << error.what() << "\n";
        return 1;
    }
}

}  // namespace korvel::server
