// korvel-server: the reference content server of the korvel client, and its report command.
#include <pthread.h>
#include <signal.h>

#include <iostream>
#include <thread>

#include "core/content_folder.h"
#include "core/content_server.h"
#include "core/database.h"
#include "core/report.h"
#include "core/server_options.h"

namespace {

using namespace korvel::server;

int runReport(const ReportOptions& options) {
    try {
        Database database(options.database, Database::Mode::ReadOnly);
        const ReportData report = database.readReport();
        if (options.json) {
            std::cout << reportJson(report).dump(2, ' ', false,
                                                 nlohmann::ordered_json::error_handler_t::replace)
                      << "\n";
        } else {
            printReport(report, std::cout);
        }
        return 0;
    } catch (const StorageError& error) {
        std::cerr << "korvel-server report: " << error.what() << "\n";
        return 1;
    }
}

int runServer(const ServeOptions& options) {
    // Signals go to one waiting thread, which stops the server cleanly.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    try {
        ContentServer server(options);
        std::thread waiter([&] {
            int received = 0;
            sigwait(&signals, &received);
            if (received != 0)
                server.stop();
        });
        const bool ok = server.run([](const std::string& url) { std::cout << url << std::endl; });
        if (!ok) {
            std::cerr << "korvel-server: cannot listen on " << options.listen.host << ":"
                      << options.listen.port << "\n";
        }
        // Wake the waiter if the server ended by itself.
        pthread_kill(waiter.native_handle(), SIGTERM);
        waiter.join();
        return ok ? 0 : 1;
    } catch (const StorageError& error) {
        std::cerr << "korvel-server: " << error.what() << "\n";
    } catch (const ContentError& error) {
        std::cerr << "korvel-server: " << error.what() << "\n";
    }
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const CommandLine command = parseCommandLine(argc, argv);
    if (const auto* error = std::get_if<UsageError>(&command)) {
        std::cerr << "korvel-server: " << error->message << "\n" << kUsage;
        return 2;
    }
    if (std::holds_alternative<HelpRequest>(command)) {
        std::cout << kUsage;
        return 0;
    }
    if (const auto* report = std::get_if<ReportOptions>(&command))
        return runReport(*report);
    return runServer(std::get<ServeOptions>(command));
}
