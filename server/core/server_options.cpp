#include "core/server_options.h"

#include "core/database.h"

#include <charconv>
#include <string_view>
#include <vector>

namespace korvel::server {

const char* const kUsage =
    "usage: korvel-server --content DIR --db FILE|postgresql://... --listen HOST:PORT\n"
    "                     [--data DIR]\n"
    "                     [--base-url URL] [--seed N] [--tls-cert FILE --tls-key FILE]\n"
    "                     [--dashboard-token-file FILE]\n"
    "       korvel-server report --db FILE|postgresql://... [--json]\n"
    "       korvel-server targets add --data DIR --app NAME --id ID --picture FILE\n"
    "                     --width METRES --height METRES [--name TEXT] [--metadata TEXT]\n"
    "       korvel-server targets remove --data DIR --app NAME --id ID\n"
    "       korvel-server targets list --data DIR --app NAME [--json]\n";

namespace {

template <class T>
bool parseNumber(std::string_view text, T& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

CommandLine parseReport(const std::vector<std::string>& args) {
    ReportOptions options;
    bool haveDb = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--json") {
            options.json = true;
        } else if (args[i] == "--db" && i + 1 < args.size()) {
            options.database = args[++i];
            haveDb = true;
        } else {
            return UsageError{"report: unexpected argument '" + args[i] + "'"};
        }
    }
    if (!haveDb)
        return UsageError{"report: --db FILE is required"};
    return options;
}

CommandLine parseServe(const std::vector<std::string>& args) {
    ServeOptions options;
    bool haveContent = false, haveDb = false, haveListen = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& flag = args[i];
        if (flag == "--help" || flag == "-h")
            return HelpRequest{};
        if (i + 1 >= args.size())
            return UsageError{"missing value after '" + flag + "'"};
        const std::string& value = args[++i];
        if (flag == "--content") {
            options.content = value;
            haveContent = true;
        } else if (flag == "--db") {
            options.database = value;
            haveDb = true;
        } else if (flag == "--listen") {
            const auto address = parseListenAddress(value);
            if (!address)
                return UsageError{"--listen wants HOST:PORT, got '" + value + "'"};
            options.listen = *address;
            haveListen = true;
        } else if (flag == "--data") {
            options.data = value;
        } else if (flag == "--base-url") {
            if (!value.starts_with("http://") && !value.starts_with("https://")) {
                return UsageError{"--base-url must start with http:// or https://"};
            }
            options.baseUrl = value;
        } else if (flag == "--seed") {
            std::uint64_t seed = 0;
            if (!parseNumber(value, seed))
                return UsageError{"--seed wants a number"};
            options.seed = seed;
        } else if (flag == "--tls-cert") {
            options.tlsCert = value;
        } else if (flag == "--tls-key") {
            options.tlsKey = value;
        } else if (flag == "--dashboard-token-file") {
            options.dashboardTokenFile = value;
        } else {
            return UsageError{"unknown option '" + flag + "'"};
        }
    }
    if (!haveContent || !haveDb || !haveListen) {
        return UsageError{"--content, --db and --listen are required"};
    }
    if (options.tlsCert.has_value() != options.tlsKey.has_value()) {
        return UsageError{"--tls-cert and --tls-key go together"};
    }
    // The data folder lies beside an SQLite file; a database address has no "beside".
    if (Database::isPostgresAddress(options.database.string()) && options.data.empty()) {
        return UsageError{"--data DIR is required with a PostgreSQL database"};
    }
    return options;
}

}  // namespace

std::optional<ListenAddress> parseListenAddress(const std::string& text) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0)
        return std::nullopt;
    std::string host = text.substr(0, colon);
    if (host.front() == '[') {
        if (host.size() < 3 || host.back() != ']')
            return std::nullopt;
        host = host.substr(1, host.size() - 2);
    } else if (host.find(':') != std::string::npos) {
        return std::nullopt;  // an IPv6 address needs brackets
    }
    int port = 0;
    if (!parseNumber(std::string_view(text).substr(colon + 1), port) || port < 0 || port > 65535) {
        return std::nullopt;
    }
    return ListenAddress{host, port};
}

std::filesystem::path dataFolder(const ServeOptions& options) {
    if (!options.data.empty())
        return options.data;
    auto folder = options.database;
    folder += ".data";
    return folder;
}

CommandLine parseCommandLine(int argc, const char* const* argv) {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (args.empty())
        return UsageError{"nothing to do"};
    if (args.front() == "report")
        return parseReport({args.begin() + 1, args.end()});
    if (args.front() == "targets")
        return TargetsCommand{{args.begin() + 1, args.end()}};
    return parseServe(args);
}

}  // namespace korvel::server
