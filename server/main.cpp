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
#include "dashboard/dashboard.h"
#include "targets/target_store.h"
#include "targets/targets_command.h"

namespace {

using namespace korvel::server;

// Opens the database read-only and prints its report as JSON or text. A StorageError, from opening
// or reading, becomes a message on stderr and exit status 1.
int runReport(const ReportOptions& options) {
    try {
        Database database(options.database.string(), Database::Mode::ReadOnly);
        const ReportData report = database.readReport();
        if (options.json) {
            // With replace, bytes that are not valid UTF-8 come out as the replacement character;
            // the default handler would throw instead.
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

// Waits on its own thread for SIGINT or SIGTERM and stops the server; woken and joined when the
// scope ends, however the server ended.
class StopOnSignal {
  public:
    // The server is held by reference and must outlive this object; the signal set is copied into
    // the thread. Both signals must already be blocked when the thread starts, as sigwait
    // requires.
    StopOnSignal(ContentServer& server, const sigset_t& signals)
        : thread_([&server, signals] {
              int received = 0;
              sigwait(&signals, &received);
              server.stop();
          }) {}
    // The signal goes to this thread alone and ends its sigwait if no stop was asked for, which
    // also calls server.stop() once more. If the thread has already taken a signal, the new one
    // stays blocked and the join returns at once.
    ~StopOnSignal() {
        pthread_kill(thread_.native_handle(), SIGTERM);
        thread_.join();
    }
    StopOnSignal(const StopOnSignal&) = delete;
    StopOnSignal& operator=(const StopOnSignal&) = delete;

  private:
    std::thread thread_;
};

int runServer(const ServeOptions& options) {
    // Signals are blocked in every thread and taken by the one waiting thread.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Must come before any thread is started, because a new thread inherits the mask. A thread
    // without it could receive SIGTERM itself and end the process without a clean stop.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Writing to a connection the other side has closed then gives an error on that write instead
    // of ending the process.
    signal(SIGPIPE, SIG_IGN);

    try {
        ContentServer server(options);
        // Declared after the server, so it is destroyed first: its thread is joined while the
        // server still exists, also when run throws.
        StopOnSignal stopOnSignal(server, signals);
        // endl flushes, so a program reading the address through a pipe gets it while the server
        // runs.
        if (!server.run([](const std::string& url) { std::cout << url << std::endl; })) {
            std::cerr << "korvel-server: cannot listen on " << options.listen.host << ":"
                      << options.listen.port << "\n";
            return 1;
        }
        return 0;
    } catch (const StorageError& error) {
        std::cerr << "korvel-server: " << error.what() << "\n";
    } catch (const ContentError& error) {
        std::cerr << "korvel-server: " << error.what() << "\n";
    } catch (const TlsError& error) {
        std::cerr << "korvel-server: " << error.what() << "\n";
    } catch (const TargetStoreError& error) {
        std::cerr << "korvel-server: " << error.what() << "\n";
    } catch (const DashboardError& error) {
        std::cerr << "korvel-server: " << error.what() << "\n";
    }
    return 1;
}

}  // namespace

// Exit status 2 means a wrong command line, with the usage on stderr; help asked for prints it on
// stdout and gives 0.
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
    if (const auto* targets = std::get_if<TargetsCommand>(&command))
        return runTargetsCommand(targets->args, std::cout, std::cerr);
    // std::get throws if the command holds another alternative, so each other kind must have
    // returned above; a new one needs its own branch before this line.
    return runServer(std::get<ServeOptions>(command));
}
