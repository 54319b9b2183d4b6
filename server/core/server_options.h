#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace korvel::server {

struct ListenAddress {
    std::string host;  // without brackets for IPv6
    int port = 0;
};

// korvel-server --content DIR --db FILE|ADDRESS --listen HOST:PORT [--data DIR] [--base-url URL]
//               [--seed N] [--tls-cert F --tls-key F] [--dashboard-token-file F]
struct ServeOptions {
    std::filesystem::path content;
    // An SQLite file, or a PostgreSQL address ("postgresql://…"), which then needs --data.
    std::filesystem::path database;
    // The data folder: the recognition targets, their features and index. Empty: "{db}.data".
    std::filesystem::path data;
    ListenAddress listen;
    std::optional<std::string> baseUrl;
    std::optional<std::uint64_t> seed;
    std::optional<std::filesystem::path> tlsCert;
    std::optional<std::filesystem::path> tlsKey;
    // The publishers' dashboard is served only with a token, read from this file.
    std::optional<std::filesystem::path> dashboardTokenFile;
};

// korvel-server report --db FILE [--json]
struct ReportOptions {
    std::filesystem::path database;
    bool json = false;
};

// korvel-server targets add|remove|list ...: the words after "targets".
struct TargetsCommand {
    std::vector<std::string> args;
};

struct HelpRequest {};

struct UsageError {
    std::string message;
};

using CommandLine =
    std::variant<ServeOptions, ReportOptions, TargetsCommand, HelpRequest, UsageError>;

// Parses "HOST:PORT" or "[IPv6]:PORT"; the port may be 0 (any free port).
std::optional<ListenAddress> parseListenAddress(const std::string& text);

// The data folder the options name, or the one beside the database.
std::filesystem::path dataFolder(const ServeOptions& options);

CommandLine parseCommandLine(int argc, const char* const* argv);

extern const char* const kUsage;

}  // namespace korvel::server
