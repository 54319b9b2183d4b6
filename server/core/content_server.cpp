/*
 * Answers the content server's HTTP or HTTPS requests. run creates a listening server and hands it
 * to Impl::serve, which installs the hooks, binds the port, settles the public base address and
 * then blocks in the accept loop. A request passes the pre-routing hook, then handleGet or
 * handlePost, which match the route and call the method that answers it. Exceptions and refusals
 * made by httplib end in hooks that turn them into JSON errors. Connection threads share one Impl;
 * stop may come from another thread, and a mutex orders it against the start and end of serving.
 */
#include "core/content_server.h"

#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <charconv>
#include <chrono>
#include <fstream>
#include <iostream>
#include <limits>
#include <mutex>
#include <optional>

#include "core/byte_range.h"
#include "core/connection_threads.h"
#include "core/content_folder.h"
#include "core/database.h"
#include "core/digest.h"
#include "core/game_master.h"
#include "core/guarded_server.h"
#include "core/media_types.h"
#include "core/multipart_form.h"
#include "core/png_check.h"
#include "core/request_log.h"
#include "core/router.h"
#include "core/stats_document.h"
#include "dashboard/dashboard.h"
#include "targets/target_service.h"

namespace korvel::server {
namespace {

using nlohmann::ordered_json;
namespace fs = std::filesystem;

constexpr std::size_t kStatsBodyLimit = 1 << 20;        // 1 MiB
// Also given to httplib as its payload maximum in serve, so a route that needs a larger body has
// to raise that setting as well.
constexpr std::size_t kScreenshotBodyLimit = 16 << 20;  // 16 MiB
constexpr ConnectionLimits kLimits{};
constexpr std::string_view kBasePlaceholder = "{base}";

// Per-request state kept on the worker thread between the pre-routing hook and the handler.
thread_local std::optional<std::chrono::steady_clock::time_point> requestStart;
// Set by the hook for each request it lets through, so handlePost does not see the type of an
// earlier request on the same thread.
thread_local std::string requestContentType;

// httplib's listening socket is a protected member; widening its backlog needs a subclass.
template <class Base>
class ListeningServer : public Base {
  public:
    using Base::Base;
    // Call after binding, when the socket exists. A second listen() on a listening socket replaces
    // its backlog.
    void widenBacklog() { ::listen(this->svr_sock_, SOMAXCONN); }
    // httplib's stop() does nothing until its accept loop has begun; shutting the listening
    // socket down as well ends that loop however far it has got.
    void halt() {
        this->stop();
        ::shutdown(this->svr_sock_, SHUT_RDWR);
    }
};

// The search resumes behind the inserted text, so a replacement that itself contains the pattern
// is not expanded again and the loop ends. The pattern must not be empty: it would match at every
// position while the text keeps growing.
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// Puts the public base address wherever a stored string says "{base}". Walked with a stack of its
// own: a description is a file of the content folder, not a bound on the call stack.
void substituteBase(ordered_json& root, const std::string& base) {
    // The stack holds pointers into the tree. They stay valid because strings are changed in place
    // and no element is added or removed during the walk. Object keys are not visited, only
    // values.
    std::vector<ordered_json*> pending{&root};
    while (!pending.empty()) {
        ordered_json& node = *pending.back();
        pending.pop_back();
        if (node.is_string()) {
            replaceAll(node.get_ref<std::string&>(), kBasePlaceholder, base);
        } else if (node.is_structured()) {
            for (auto& child : node)
                pending.push_back(&child);
        }
    }
}

// Compact output on one line. The replace handler puts U+FFFD in place of invalid UTF-8; the
// default handler would throw, and one bad byte in a stored string would turn the whole answer
// into an error.
std::string dumpJson(const ordered_json& value) {
    return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

void sendJson(httplib::Response& res, int status, const ordered_json& body) {
    res.status = status;
    res.set_content(dumpJson(body), "application/json; charset=utf-8");
}

void sendError(httplib::Response& res, int status, const std::string& message) {
    sendJson(res, status, ordered_json{{"error", message}});
}

// The game route answers in the layout the participant form reads.
void sendGameAnswer(httplib::Response& res, int status, const std::string& statut, const char* key,
                    const std::string& text) {
    // Gives {"data":{"game":{"statut":"ok","message":"..."}}} for a success. Refusals use "erreur"
    // both as the statut and as the key of the text.
    sendJson(res, status, ordered_json{{"data", {{"game", {{"statut", statut}, {key, text}}}}}});
}

std::string libraryRefusal(int status) {
    switch (status) {
        case 404:
            return "unknown route";
        case 413:
            return "request too large";
        case 416:
            return "range not satisfiable";
        default:
            return "bad request";
    }
}

// Signs, blanks and empty text all fail, which std::from_chars alone would not ensure for a partly
// numeric value such as "12a".
bool isDecimal(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// What makes a request unreadable however it is routed: HTTP/1.1 without Host, a Content-Length
// that is not a number, or two that disagree (the body's end would be a guess).
std::optional<std::string> framingFault(const httplib::Request& req) {
    if (req.version == "HTTP/1.1" && !req.has_header("Host"))
        return "HTTP/1.1 request without Host";
    const std::size_t lengths = req.get_header_value_count("Content-Length");
    // Values are compared as text with the first one: "10" twice passes, while "10" and "010"
    // conflict although the numbers are equal.
    for (std::size_t i = 0; i < lengths; ++i) {
        const std::string value = req.get_header_value("Content-Length", i);
        if (!isDecimal(value))
            return "invalid Content-Length";
        if (value != req.get_header_value("Content-Length", 0))
            return "conflicting Content-Length headers";
    }
    return std::nullopt;
}

// A colon marks an IPv6 literal, which needs brackets in a URL to keep its colons apart from the
// port: "::1" becomes "[::1]".
std::string hostForUrl(const std::string& host) {
    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

}  // namespace

// Holds what all connection threads use. A member constructor that throws, such as ContentFolder
// on an unreadable root, makes the construction of ContentServer fail with the same exception.
struct ContentServer::Impl {
    explicit Impl(const ServeOptions& options)
        : options(options),
          content(options.content),
          database(options.database.string()),
          games(content, database, options.seed),
          targets(options.content, dataFolder(options)) {
        if (options.dashboardTokenFile) {
            dashboard = std::make_unique<Dashboard>(*options.dashboardTokenFile, database, content,
                                                    options.tlsCert.has_value());
        }
    }

    void handleGet(const httplib::Request& req, httplib::Response& res);
    void handlePost(const httplib::Request& req, httplib::Response& res,
                    const httplib::ContentReader& reader);

    void postToDashboard(const httplib::Request& req, httplib::Response& res,
                         const httplib::ContentReader& reader);
    void serveContent(const ContentRequest& request, httplib::Response& res);
    void serveAppInfo(const AppInfoRequest& request, httplib::Response& res);
    void serveRegistration(const GameRegistrationRequest& request, httplib::Response& res);
    void serveMedia(const httplib::Request& req, const MediaRequest& request,
                    httplib::Response& res);
    void storeStats(const MultipartForm& form, httplib::Response& res);
    void storeScreenshot(const ScreenshotUploadRequest& request, const MultipartForm& form,
                         httplib::Response& res);
    void recognise(const RecognitionRequest& request, const MultipartForm& form,
                   httplib::Response& res);
    void serveFeatures(const TargetFeaturesRequest& request, httplib::Response& res);

    template <class Server>
    bool serve(Server& server, const std::string& scheme,
               const std::function<void(const std::string&)>& onListening);

    // The order of these members matters: games and dashboard are built from content and database,
    // so those two must be declared first. Destruction runs the other way round, dashboard before
    // the database.
    ServeOptions options;
    ContentFolder content;
    Database database;
    GameMaster games;
    TargetService targets;
    std::unique_ptr<Dashboard> dashboard;  // none: every dashboard path is unknown
    // Written in serve before the accept loop starts and only read by the request handlers, which
    // therefore take no lock.
    std::string base;
    std::mutex serverMutex;
    std::function<void()> halt;  // set while serving
    // Not reset: a stop that comes before run makes serve return without accepting, and so does a
    // further run on the same object after a stop.
    bool stopRequested = false;
};

void ContentServer::Impl::handleGet(const httplib::Request& req, httplib::Response& res) {
    // Dashboard paths are claimed before the router sees them. The test uses the path as httplib
    // decoded it, while the router gets the raw target with its query.
    if (Dashboard::handles(req.path)) {
        if (dashboard) {
            dashboard->get(req, res);
        } else {
            sendError(res, 404, "unknown route");
        }
        return;
    }
    // httplib sends HEAD requests to the GET handlers too, so the method is passed on and not
    // assumed.
    const RouteResult result = matchRoute(req.method, req.target);
    if (const auto* error = std::get_if<RouteError>(&result)) {
        sendError(res, error->status, error->message);
        return;
    }
    const Route& route = std::get<Route>(result);
    if (const auto* r = std::get_if<ContentRequest>(&route)) {
        serveContent(*r, res);
    } else if (const auto* r = std::get_if<AppInfoRequest>(&route)) {
        serveAppInfo(*r, res);
    } else if (const auto* r = std::get_if<GameRegistrationRequest>(&route)) {
        serveRegistration(*r, res);
    } else if (const auto* r = std::get_if<MediaRequest>(&route)) {
        serveMedia(req, *r, res);
    } else if (const auto* r = std::get_if<TargetFeaturesRequest>(&route)) {
        serveFeatures(*r, res);
    } else {
        // Catches route kinds without a branch above, such as the upload kinds that handlePost
        // serves.
        sendError(res, 404, "unknown route");
    }
}

// The route is matched before the body is read because it decides the size limit. Each refusal
// that leaves part of the body unread closes the connection; on a kept-alive one the remaining
// bytes would be taken for the start of the next request.
void ContentServer::Impl::handlePost(const httplib::Request& req, httplib::Response& res,
                                     const httplib::ContentReader& reader) {
    if (Dashboard::handles(req.path)) {
        postToDashboard(req, res, reader);
        return;
    }
    const RouteResult result = matchRoute(req.method, req.target);
    if (const auto* error = std::get_if<RouteError>(&result)) {
        res.set_header("Connection", "close");  // the body is left unread
        sendError(res, error->status, error->message);
        return;
    }
    const Route& route = std::get<Route>(result);
    // At most one of the two pointers is set. A route that is neither is handled as a stats
    // upload, both for the limit here and for the dispatch at the end, so a new POST route needs a
    // branch in both places.
    const auto* screenshot = std::get_if<ScreenshotUploadRequest>(&route);
    const auto* recognition = std::get_if<RecognitionRequest>(&route);
    const std::size_t limit = screenshot != nullptr    ? kScreenshotBodyLimit
                              : recognition != nullptr ? TargetService::kQueryBodyLimit
                                                       : kStatsBodyLimit;

    // A declared length over the limit is refused without reading the body. A chunked body
    // declares none and is held to the limit by the count in the reader below.
    const std::string declared = req.get_header_value("Content-Length");
    std::size_t declaredLength = 0;
    if (!declared.empty()) {
        const auto [end, error] =
            std::from_chars(declared.data(), declared.data() + declared.size(), declaredLength);
        // An out-of-range value is a well-formed number too big for size_t, hence 413 and not 400:
        // 99999999999999999999 exceeds 64 bits and so any limit.
        if (error != std::errc() || end != declared.data() + declared.size()) {
            res.set_header("Connection", "close");
            sendError(res, error == std::errc::result_out_of_range ? 413 : 400,
                      error == std::errc::result_out_of_range
                          ? "request body over " + std::to_string(limit) + " bytes"
                          : "invalid Content-Length");
            return;
        }
        if (declaredLength > limit) {
            res.set_header("Connection", "close");
            sendError(res, 413, "request body over " + std::to_string(limit) + " bytes");
            return;
        }
    }
    std::string body;
    bool tooLarge = false;
    const bool complete = reader([&](const char* data, std::size_t size) {
        // Tested before appending, so body does not grow past the limit. With a limit of 1048576
        // and 1048570 bytes held, a chunk of 6 still fits and one of 7 ends the reading.
        if (body.size() + size > limit) {
            tooLarge = true;
            return false;
        }
        body.append(data, size);
        return true;
    });
    // Must come before the test of complete: returning false from the receiver also makes the
    // reader report failure, and an oversized body would be answered as an incomplete one.
    if (tooLarge) {
        res.set_header("Connection", "close");
        sendError(res, 413, "request body over " + std::to_string(limit) + " bytes");
        return;
    }
    if (!complete) {
        res.set_header("Connection", "close");
        sendError(res, 400, "incomplete request body");
        return;
    }

    MultipartError multipartError;
    // The type comes from the variable the pre-routing hook filled, since the header has been
    // removed from req by now.
    const auto form = MultipartParser::parse(requestContentType, body, multipartError);
    if (!form) {
        sendError(res, 400, "malformed multipart body: " + multipartError.message);
        return;
    }
    if (screenshot != nullptr) {
        storeScreenshot(*screenshot, *form, res);
    } else if (recognition != nullptr) {
        recognise(*recognition, *form, res);
    } else {
        storeStats(*form, res);
    }
}

void ContentServer::Impl::postToDashboard(const httplib::Request& req, httplib::Response& res,
                                          const httplib::ContentReader& reader) {
    if (!dashboard) {
        res.set_header("Connection", "close");  // the body is left unread
        sendError(res, 404, "unknown route");
        return;
    }
    std::string body;
    bool tooLarge = false;
    const bool complete = reader([&](const char* data, std::size_t size) {
        // Evaluated anew for each chunk, but the first true stops the reader, so the value still
        // holds when the error is chosen below.
        tooLarge = body.size() + size > Dashboard::kBodyLimit;
        if (!tooLarge)
            body.append(data, size);
        return !tooLarge;
    });
    if (!complete) {
        res.set_header("Connection", "close");
        sendError(res, tooLarge ? 413 : 400,
                  tooLarge ? "request body over " + std::to_string(Dashboard::kBodyLimit) + " bytes"
                           : "incomplete request body");
        return;
    }
    // The body is passed on as received; unlike the other POST routes, nothing here parses it as
    // multipart.
    dashboard->post(req, body, res);
}

void ContentServer::Impl::serveContent(const ContentRequest& request, httplib::Response& res) {
    if (!content.application(request.appName)) {
        sendError(res, 404, "unknown application");
        return;
    }
    // The target must exist even when an email is given and the card holder's description then
    // replaces the marker's.
    auto description = content.marker(request.targetId);
    if (!description) {
        sendError(res, 404, "unknown target");
        return;
    }
    if (request.email) {
        description = content.cardHolder(*request.email);
        if (!description) {
            sendError(res, 404, "no content registered for this card holder");
            return;
        }
    }
    // readJson accepts any valid JSON, so a file holding just [] or "text" gets this far and is
    // refused here, before playAll works on it.
    if (!description->is_object()) {
        sendError(res, 500, "stored description is not a JSON object");
        return;
    }
    // Games are played before the placeholder is replaced, so a "{base}" that playAll brings into
    // the description is resolved too. Both work on this request's own parsed copy; the file and
    // other requests are unaffected.
    games.playAll(*description, PlayContext{request.targetId, request.appName, request.deviceId});
    substituteBase(*description, base);
    sendJson(res, 200, *description);
}

void ContentServer::Impl::serveAppInfo(const AppInfoRequest& request, httplib::Response& res) {
    auto record = content.application(request.appName);
    if (!record) {
        sendError(res, 404, "unknown application");
        return;
    }
    substituteBase(*record, base);
    sendJson(res, 200, *record);
}

void ContentServer::Impl::serveRegistration(const GameRegistrationRequest& request,
                                            httplib::Response& res) {
    // The database is given the SHA-256 of the token, not the token, so whatever it is compared
    // with must be stored in the same hexadecimal form.
    const RegistrationRecord record{request.markerUid, request.appName, request.deviceId,
                                    request.registration};
    const RegistrationResult result =
        database.registerParticipant(sha256Hex(request.token), record);
    // Refusals also go out with HTTP status 200; the form tells them apart by statut. An unknown
    // token leaves the switch and gets the answer after it.
    switch (result.status) {
        case RegistrationStatus::Registered:
            sendGameAnswer(res, 200, "ok", "message",
                           games.registrationMessage(result.layerId, result.outcome));
            return;
        case RegistrationStatus::AlreadyUsed:
            sendGameAnswer(res, 200, "erreur", "erreur", "Vous avez déjà participé avec ce jeu.");
            return;
        case RegistrationStatus::NotEligible:
            sendGameAnswer(res, 200, "erreur", "erreur",
                           "Ce jeu ne permet pas de participer au tirage au sort.");
            return;
        case RegistrationStatus::UnknownToken:
            break;
    }
    sendGameAnswer(res, 200, "erreur", "erreur", "Participation inconnue.");
}

void ContentServer::Impl::serveMedia(const httplib::Request& req, const MediaRequest& request,
                                     httplib::Response& res) {
    const auto file = content.mediaFile(request.segments);
    if (!file) {
        sendError(res, 404, "no such media file");
        return;
    }
    std::error_code error;
    const std::uintmax_t size = fs::file_size(*file, error);
    auto stream = std::make_shared<std::ifstream>(*file, std::ios::binary);
    // The file can vanish or be unreadable although mediaFile has just found it, so the size and
    // the open stream are checked together, before size is used.
    if (error || !*stream) {
        sendError(res, 404, "no such media file");
        return;
    }
    // Ranges are answered here: httplib's own handling does not clamp them to the file. Its
    // parsed copy is cleared so it does not cut the answer a second time.
    const ByteRange range = parseByteRange(req.get_header_value("Range"), size);
    const_cast<httplib::Request&>(req).ranges.clear();
    res.set_header("Accept-Ranges", "bytes");
    if (range.kind == ByteRange::Kind::Unsatisfiable) {
        res.set_header("Content-Range", "bytes */" + std::to_string(size));
        sendError(res, 416, "range not satisfiable");
        return;
    }
    // Range ends are inclusive. For a file of 1000 bytes and a partial range from 200 to 499,
    // first is 200, length is 499 - 200 + 1 = 300, and the header reads "bytes 200-499/1000".
    std::uint64_t first = 0;
    std::uint64_t length = size;
    res.status = 200;
    if (range.kind == ByteRange::Kind::Partial) {
        first = range.first;
        length = range.last - range.first + 1;
        res.status = 206;
        res.set_header("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                            std::to_string(range.last) + "/" +
                                            std::to_string(size));
    }
    // httplib calls the provider repeatedly after this method has returned, so the lambda shares
    // ownership of the stream to keep it open. offset counts from the start of the answer, not of
    // the file: with first = 200, the call for offset 65536 reads from file position 65736. Each
    // call sends at most 64 KiB.
    res.set_content_provider(
        static_cast<std::size_t>(length), mediaType(file->filename().string()),
        [stream, first](std::size_t offset, std::size_t wanted, httplib::DataSink& sink) {
            char buffer[64 * 1024];
            // A read cut short by the end of the file leaves the fail bit set, and seekg would
            // then do nothing.
            stream->clear();
            stream->seekg(static_cast<std::streamoff>(first + offset));
            stream->read(buffer, static_cast<std::streamsize>(std::min(wanted, sizeof buffer)));
            const auto got = static_cast<std::size_t>(stream->gcount());
            // Reading nothing, for instance because the file shrank meanwhile, returns false and
            // aborts the transfer; the announced length can no longer be met.
            return got > 0 && sink.write(buffer, got);
        });
}

void ContentServer::Impl::storeStats(const MultipartForm& form, httplib::Response& res) {
    const FormPart* part = form.find("json_stats");
    if (part == nullptr) {
        sendError(res, 400, "missing form field json_stats");
        return;
    }
    StatsDocumentError error = StatsDocumentError::None;
    auto document = summariseStatsDocument(std::string(part->data), error);
    if (!document) {
        sendError(res, 400,
                  error == StatsDocumentError::TooDeep
                      ? "json_stats nests deeper than " + std::to_string(kStatsDocumentMaxDepth) +
                            " levels"
                      : "json_stats is not a JSON object");
        return;
    }
    // A false result is no error for the client: the answer stays 200 and carries the flag in
    // "stored".
    const bool stored = database.storeStatsDocument(*document);
    sendJson(res, 200, ordered_json{{"status", "ok"}, {"stored", stored}});
}

void ContentServer::Impl::storeScreenshot(const ScreenshotUploadRequest& request,
                                          const MultipartForm& form, httplib::Response& res) {
    const FormPart* frame = form.find("frameCount");
    const FormPart* file = form.find("file");
    if (frame == nullptr || file == nullptr) {
        sendError(res, 400, "the form needs the field frameCount and the file part file");
        return;
    }
    ScreenshotRecord record;
    // from_chars stops at the first character that does not fit, so "12a" parses as 12 and is
    // caught only by comparing end with the end of the field. A minus sign is accepted for signed
    // types, hence the separate test for negative values.
    const auto [end, error] = std::from_chars(
        frame->data.data(), frame->data.data() + frame->data.size(), record.frameCount);
    if (frame->data.empty() || error != std::errc() ||
        end != frame->data.data() + frame->data.size() || record.frameCount < 0) {
        sendError(res, 400, "frameCount is not a frame number");
        return;
    }
    // Width and height are taken from the picture itself and not from form fields, and nothing is
    // stored unless this inspection succeeds.
    const auto png = inspectPng(file->data);
    if (!png) {
        sendError(res, 400, "the file is not a PNG picture");
        return;
    }
    record.udid = request.udid;
    record.interfaceName = request.interfaceName;
    record.width = png->width;
    record.height = png->height;
    record.png = std::string(file->data);
    const std::int64_t id = database.storeScreenshot(record);
    sendJson(res, 200, ordered_json{{"status", "ok"}, {"id", id}});
}

void ContentServer::Impl::recognise(const RecognitionRequest& request, const MultipartForm& form,
                                    httplib::Response& res) {
    if (!content.application(request.appName)) {
        sendError(res, 404, "unknown application");
        return;
    }
    // The service chooses status and body itself, so its refusals pass through unchanged. base is
    // handed over because substituteBase is not applied to this answer.
    const RecognitionAnswer answer = targets.recognise(request.appName, form, base);
    sendJson(res, answer.status, answer.body);
}

void ContentServer::Impl::serveFeatures(const TargetFeaturesRequest& request,
                                        httplib::Response& res) {
    const auto file = targets.featuresFile(request.appName, request.targetId);
    // Without a file the stream gets an empty path and fails to open, so one test below covers an
    // unknown target and an unreadable file.
    std::ifstream in(file.value_or(fs::path()), std::ios::binary);
    if (!file || !in) {
        sendError(res, 404, "unknown target");
        return;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    res.status = 200;
    res.set_content(std::move(bytes), "application/octet-stream");
}

template <class Server>
bool ContentServer::Impl::serve(Server& server, const std::string& scheme,
                                const std::function<void(const std::string&)>& onListening) {
    // httplib takes ownership of the queue and deletes it when listening ends. The cap comes from
    // the same kLimits that run passes to the server's constructor.
    server.new_task_queue = [] { return new ConnectionThreads(kLimits.total); };
    // Closing a connection after this many requests frees its thread, so a busy client cannot hold
    // one for good while others wait.
    server.set_keep_alive_max_count(kLimits.requestsPerConnection);
    server.set_payload_max_length(kScreenshotBodyLimit);
    // Only SO_REUSEADDR: SO_REUSEPORT would let another process share the port. TCP_NODELAY,
    // inherited by accepted sockets: headers and body go out in separate writes, and Nagle's
    // algorithm would hold the body back until the client's delayed acknowledgement.
    server.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    });
    server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
        // Taken first, so that requests refused just below are logged with a duration too. The
        // body deadline starts here as well, before any handler begins to read.
        requestStart = std::chrono::steady_clock::now();
        GuardedServer::startBodyDeadline();
        if (const auto fault = framingFault(req)) {
            res.set_header("Connection", "close");
            sendError(res, 400, *fault);
            return httplib::Server::HandlerResponse::Handled;
        }
        // httplib hands a multipart body to its own parser instead of the content reader. The
        // type is taken aside so the raw body reaches ours, which applies the server's limits.
        auto& request = const_cast<httplib::Request&>(req);
        requestContentType = request.get_header_value("Content-Type");
        // Holds for every handler, the dashboard's included: code that needs the type must read
        // requestContentType, as the request no longer has the header.
        request.headers.erase("Content-Type");
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
        // Requests httplib refuses before routing (a malformed Range) have no start time.
        const double ms = requestStart ? std::chrono::duration<double, std::milli>(
                                             std::chrono::steady_clock::now() - *requestStart)
                                             .count()
                                       : 0.0;
        // Cleared after use; otherwise a request refused before the hook would be timed from the
        // previous request on this thread.
        requestStart.reset();
        // Answers sent through a content provider, such as media, have an empty body and state
        // their size in content_length_.
        const std::size_t bytes = res.content_length_ > 0 ? res.content_length_ : res.body.size();
        // Joined into one string first: with separate insertions, another thread's output could
        // land between the text and its line end.
        std::cerr << requestLogLine(req.method, req.target, res.status, bytes, ms) + "\n";
    });
    server.set_error_handler(httplib::Server::HandlerWithResponse(
        [this](const httplib::Request& req, httplib::Response& res) {
            // httplib refuses a Range whose numbers it cannot hold before routing; a range that
            // ends past the file is answered here with what the file has.
            const bool readableRange = parseByteRange(req.get_header_value("Range"),
                                                      std::numeric_limits<std::uint64_t>::max())
                                           .kind != ByteRange::Kind::Whole;
            // The empty body marks a 416 set by httplib itself. The one from serveMedia already
            // has a JSON body, and without this test the request would be handled twice. The
            // framing check is repeated because the pre-routing hook did not run for such a
            // request.
            if (res.status == 416 && req.method == "GET" && res.body.empty() && readableRange &&
                !framingFault(req)) {
                handleGet(req, res);
                return httplib::Server::HandlerResponse::Handled;
            }
            // Refusals httplib makes by itself (another method, an unreadable Range header, an
            // oversized or malformed request) get the same JSON error as the server's own.
            if (!res.body.empty())
                return httplib::Server::HandlerResponse::Unhandled;
            sendError(res, res.status, libraryRefusal(res.status));
            return httplib::Server::HandlerResponse::Handled;
        }));
    // Details go to the error log only and the client gets a general message; a ContentError, for
    // example, contains a file path. The last catch keeps an exception of a foreign type from
    // leaving the handler.
    server.set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr failure) {
            std::string message = "internal error";
            try {
                std::rethrow_exception(failure);
            } catch (const StorageError& error) {
                std::cerr << "korvel-server: storage failure: " << error.what() << "\n";
                message = "storage failure";
            } catch (const std::exception& error) {
                std::cerr << "korvel-server: " << error.what() << "\n";
            } catch (...) {
            }
            sendError(res, 500, message);
        });
    // Both patterns match every path, so matchRoute and the dashboard decide what exists, not
    // httplib's own routing table.
    server.Get(
        ".*", [this](const httplib::Request& req, httplib::Response& res) { handleGet(req, res); });
    server.Post(".*",
                [this](const httplib::Request& req, httplib::Response& res,
                       const httplib::ContentReader& reader) { handlePost(req, res, reader); });

    const ListenAddress& listen = options.listen;
    int port = listen.port;
    // Port 0 lets the system pick a free port. The returned number is used for the address below,
    // since options.listen still says 0.
    if (port == 0) {
        port = server.bind_to_any_port(listen.host);
        if (port <= 0)
            return false;
    } else if (!server.bind_to_port(listen.host, port)) {
        return false;
    }
    server.widenBacklog();
    const std::string listenUrl =
        scheme + "://" + hostForUrl(listen.host) + ":" + std::to_string(port);
    base = options.baseUrl.value_or(listenUrl);
    while (base.ends_with('/'))
        base.pop_back();
    {
        // Under the lock, a stop either came earlier and is seen here, or comes later and finds
        // halt set. Testing and setting in separate locks would let a stop in between go
        // unnoticed.
        std::lock_guard lock(serverMutex);
        if (stopRequested)
            return true;
        halt = [&server] { server.halt(); };
    }
    // Called without the lock, so the callback may itself call stop(). The socket is already
    // listening: clients that connect now wait in the backlog until the accept loop starts.
    onListening(listenUrl + "/");
    const bool served = server.listen_after_bind();
    std::lock_guard lock(serverMutex);
    // halt refers to the server, a local variable of run, and has to be cleared before that object
    // is destroyed.
    halt = nullptr;
    // A loop ended by halt may report failure because its socket was shut down; with stopRequested
    // set, that counts as a regular end.
    return served || stopRequested;
}

ContentServer::ContentServer(const ServeOptions& options)
    : impl_(std::make_unique<Impl>(options)) {}

ContentServer::~ContentServer() = default;

// Blocks until serving ends. Returns false if the address cannot be bound or the loop fails
// without a stop request, and throws TlsError if the certificate or key is unusable. Where tlsCert
// is set, tlsKey must be set too, as it is read without a test.
bool ContentServer::run(const std::function<void(const std::string&)>& onListening) {
    if (impl_->options.tlsCert) {
        ListeningServer<GuardedTlsServer> server(kLimits, impl_->options.tlsCert->c_str(),
                                                 impl_->options.tlsKey->c_str());
        if (!server.is_valid())
            throw TlsError("cannot load the TLS certificate or key");
        return impl_->serve(server, "https", onListening);
    }
    ListeningServer<GuardedServer> server(kLimits);
    return impl_->serve(server, "http", onListening);
}

void ContentServer::stop() {
    // Held while halt runs: serve needs the same mutex to clear halt before it returns, so the
    // server cannot be destroyed in the middle of the call. With no server running, only the flag
    // is set.
    std::lock_guard lock(impl_->serverMutex);
    impl_->stopRequested = true;
    if (impl_->halt)
        impl_->halt();
}

}  // namespace korvel::server
