/*
 * Sorts the command line into usage or version on stdout with exit code 0, a complaint on stderr
 * with code 2, or a run of the app, whose result becomes the exit code.
 */
#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include "app/app_runner.h"
#include "app/command_line.h"
#include "app/terminal_log_sink.h"

int main(int argc, char** argv) {
    using namespace korvel;
    const CommandLine parsed = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (std::holds_alternative<HelpRequest>(parsed)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (std::holds_alternative<VersionRequest>(parsed)) {
        std::printf("korvel %s\n", KORVEL_VERSION);
        return 0;
    }
    if (const auto* error = std::get_if<CommandLineError>(&parsed)) {
        std::fprintf(stderr, "korvel: %s\n", error->message.c_str());
        return 2;
    }
    const auto& options = std::get<AppOptions>(parsed);
    // Installed before the app runs, so that messages from its start-up already follow the
    // verbosity and level asked for.
    installTerminalLogSink({options.verbose, options.logLevel});
    return runKorvel(options);
}
