/*
 * Turns a request's method and target into one of the Route types or a RouteError. matchRoute()
 * splits the target at the first "?" and chooses a family by path; the match functions then
 * compare segments with the shape of each route and fill in its request. Segments are separated
 * while still percent-encoded and decoded one by one afterwards, so an encoded slash cannot shift
 * the later positions. No state is kept between calls.
 */
#include "core/router.h"

#include <optional>
#include <vector>

#include "core/percent_encoding.h"
#include "core/text_pieces.h"

namespace korvel::server {
namespace {

constexpr std::string_view kScriptPath = "/index.php";
constexpr std::string_view kMediaPrefix = "/media/";
constexpr std::string_view kRecognitionPrefix = "/recognition/";

// Also the answer to a known path with the wrong method; there is no separate 405.
RouteError notFound() {
    return RouteError{404, "unknown route"};
}

// Decodes one segment and refuses anything that could name another folder or file.
std::variant<std::string, RouteError> decodeSegment(std::string_view raw) {
    auto decoded = percentDecode(raw);
    if (!decoded)
        return RouteError{400, "invalid percent-encoding"};
    // Checked after decoding, so that "%2e%2e" is refused like "..". The explicit length 3 keeps
    // the zero byte in the searched set, which would otherwise end before it. An empty segment
    // passes: callers decide whether they allow it.
    if (*decoded == "." || *decoded == ".." ||
        decoded->find_first_of(std::string_view("/\\\0", 3)) != std::string::npos) {
        return RouteError{400, "invalid path segment"};
    }
    return std::move(*decoded);
}

// Decodes segments [first, first + count) into out; returns the first error.
std::optional<RouteError> decodeSegments(const std::vector<std::string_view>& segments,
                                         std::size_t first, std::size_t count,
                                         std::vector<std::string>& out) {
    // The caller must have checked that segments holds at least first + count entries. Results are
    // appended, so the position in out follows the order of decoding and not the index in
    // segments.
    for (std::size_t i = first; i < first + count; ++i) {
        auto decoded = decodeSegment(segments[i]);
        if (auto* error = std::get_if<RouteError>(&decoded))
            return *error;
        out.push_back(std::move(std::get<std::string>(decoded)));
    }
    return std::nullopt;
}

// The slash after the device is required even without an e-mail, as it produces the sixth segment.
// When that one is empty, the e-mail stays unset. Target and application must not be empty, but
// the device may be.
RouteResult matchContent(const std::vector<std::string_view>& s) {
    // WSC / get_content / target / app / device / [email]
    if (s.size() != 6)
        return notFound();
    std::vector<std::string> args;
    if (auto error = decodeSegments(s, 2, 4, args))
        return *error;
    if (args[0].empty() || args[1].empty())
        return notFound();
    ContentRequest request{args[0], args[1], args[2], std::nullopt};
    if (!args[3].empty())
        request.email = args[3];
    return Route{std::move(request)};
}

// The fourth segment has to be present and empty, which means the target ends in exactly one slash
// after the application.
RouteResult matchAppInfo(const std::vector<std::string_view>& s) {
    // WSC / get_app_info / app / ""
    if (s.size() != 4 || !s[3].empty())
        return notFound();
    std::vector<std::string> args;
    if (auto error = decodeSegments(s, 2, 1, args))
        return *error;
    if (args[0].empty())
        return notFound();
    return Route{AppInfoRequest{args[0]}};
}

RouteResult matchGameRegistration(const std::vector<std::string_view>& s) {
    // WSC / send_content / marker / app / device / game_add_mail / token / email / fields...
    if (s.size() < 9 || s[5] != "game_add_mail")
        return notFound();
    std::vector<std::string> args;
    if (auto error = decodeSegments(s, 2, 3, args))
        return *error;
    // Appends to the same args, so the token becomes args[3] after marker, application and device.
    // The fixed word in s[5] is skipped.
    if (auto error = decodeSegments(s, 6, 1, args))
        return *error;
    // The extra field's name is sent as it is and may hold "/": the fields run to the end.
    std::string fields(s[8]);
    // Puts back the slashes that splitting removed: the segments "a" and "b" become "a/b" again.
    for (std::size_t i = 9; i < s.size(); ++i) {
        fields.push_back('/');
        fields.append(s[i]);
    }
    // The e-mail and the fields are handed over still encoded, unlike the segments in args.
    auto registration = parseGameFields(s[7], fields);
    if (!registration)
        return RouteError{400, "malformed participant fields"};
    return Route{
        GameRegistrationRequest{args[0], args[1], args[2], args[3], std::move(*registration)}};
}

RouteResult matchScreenshot(const std::vector<std::string_view>& s) {
    // WSCV / send_content / udid / interface / add_marker
    if (s.size() != 5 || s[4] != "add_marker")
        return notFound();
    std::vector<std::string> args;
    if (auto error = decodeSegments(s, 2, 2, args))
        return *error;
    return Route{ScreenshotUploadRequest{args[0], args[1]}};
}

// Chooses by the first two segments and the method. "send_content" stands for two routes: a game
// registration by GET under WSC, and a screenshot upload by POST under WSCV.
RouteResult matchScript(std::string_view method, std::string_view query) {
    // get_content is written "?/WSC/..." and the others "?WSC/..."; both forms are accepted.
    if (!query.empty() && query.front() == '/')
        query.remove_prefix(1);
    const std::vector<std::string_view> s = splitAt(query, '/');
    // s[0] and s[1] are read below without further checks.
    if (s.size() < 2)
        return notFound();
    // HEAD is matched like GET, so both give the same Route; the caller has to tell them apart by
    // the method.
    const bool get = method == "GET" || method == "HEAD";
    if (s[0] == "WSC") {
        if (s[1] == "get_content" && get)
            return matchContent(s);
        if (s[1] == "get_app_info" && get)
            return matchAppInfo(s);
        if (s[1] == "send_content" && get)
            return matchGameRegistration(s);
        if (s[1] == "send_json_stats" && s.size() == 2 && method == "POST") {
            return Route{StatsUploadRequest{}};
        }
    } else if (s[0] == "WSCV" && s[1] == "send_content" && method == "POST") {
        return matchScreenshot(s);
    }
    return notFound();
}

// Takes the path after the prefix, of any depth. One bad segment refuses the whole path, and an
// empty one, as in "a//b" or after a trailing slash, is a 400 here where the other routes answer
// 404.
RouteResult matchMedia(std::string_view method, std::string_view path) {
    if (method != "GET" && method != "HEAD")
        return notFound();
    const std::vector<std::string_view> raw = splitAt(path, '/');
    std::vector<std::string> segments;
    for (const std::string_view piece : raw) {
        auto decoded = decodeSegment(piece);
        if (auto* error = std::get_if<RouteError>(&decoded))
            return *error;
        auto& text = std::get<std::string>(decoded);
        if (text.empty())
            return RouteError{400, "empty path segment"};
        segments.push_back(std::move(text));
    }
    return Route{MediaRequest{std::move(segments)}};
}

RouteResult matchRecognition(std::string_view method, std::string_view path) {
    // app | app / features / target
    const std::vector<std::string_view> raw = splitAt(path, '/');
    // The two forms differ in their number of segments, so at most one of these flags is true.
    // That is why testing query alone is enough at the end.
    const bool query = raw.size() == 1 && method == "POST";
    const bool features =
        raw.size() == 3 && raw[1] == "features" && (method == "GET" || method == "HEAD");
    if (!query && !features)
        return notFound();
    std::vector<std::string> args;
    // Decodes the fixed word "features" too, which keeps the indices of args equal to those of
    // raw: the target is args[2].
    if (auto error = decodeSegments(raw, 0, raw.size(), args))
        return *error;
    if (args[0].empty() || (features && args[2].empty()))
        return notFound();
    if (query)
        return Route{RecognitionRequest{args[0]}};
    return Route{TargetFeaturesRequest{args[0], args[2]}};
}

}  // namespace

RouteResult matchRoute(std::string_view method, std::string_view target) {
    const std::size_t question = target.find('?');
    // Without a "?" question is npos, and substr() then takes the whole target as the path.
    const std::string_view path = target.substr(0, question);
    const std::string_view query =
        question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
    if (path == kScriptPath) {
        if (question == std::string_view::npos)
            return notFound();
        return matchScript(method, query);
    }
    // A bare prefix with nothing after it falls through to the 404 at the end, so the match
    // functions get at least one character.
    if (path.starts_with(kRecognitionPrefix) && path.size() > kRecognitionPrefix.size())
        return matchRecognition(method, path.substr(kRecognitionPrefix.size()));
    if (path.starts_with(kMediaPrefix) && path.size() > kMediaPrefix.size()) {
        return matchMedia(method, path.substr(kMediaPrefix.size()));
    }
    return notFound();
}

}  // namespace korvel::server
