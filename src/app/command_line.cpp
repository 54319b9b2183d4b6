/*
 * Turns the program's arguments into one of four results: filled options, a help request, a
 * version request or an error message. A table maps each flag that takes a value to a handler that
 * checks the text and writes it into one shared options object, returning nothing on success or
 * the message to report. A loop walks the arguments from left to right and stops at the first help
 * flag, version flag or error. Checks that involve several options wait until the loop is over, so
 * the order of the flags doesn't matter to them.
 */
#include "app/command_line.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <string_view>

namespace korvel {

// The defaults quoted in this text, such as 1280x720, seed 1 and korvel-demo, are typed by hand
// and not taken from AppOptions, so a changed default has to be changed in both places.
const char* const kUsage =
    "usage: korvel [options]\n"
    "\n"
    "Marker-based augmented reality: point the camera at a printed marker and its content\n"
    "appears on it.\n"
    "\n"
    "content:\n"
    "  --server URL             content server base address (default: start korvel-server\n"
    "                           from the build folder on the sample content)\n"
    "  --content DIR            sample content for that server (default: BUILD/sample-content)\n"
    "  --app NAME               application name sent with every request (korvel-demo)\n"
    "camera:\n"
    "  --ar simulated|vision    AR platform (simulated)\n"
    "  --ar-script FILE         scripted session: recognitions, poses, touches (also --script)\n"
    "  --camera SOURCE          camera of the vision platform: video file, image folder,\n"
    "                           /dev/videoN or synthetic\n"
    "  --targets DIR            target posters and database\n"
    "  --recognition cloud|local  who recognises markers with --ar vision: the server (the\n"
    "                           default with --server) or the targets of --targets\n"
    "  --fov DEGREES            vertical field of view of a camera without calibration (45)\n"
    "running:\n"
    "  --headless               draw off screen, without a window\n"
    "  --frames N               exit after N frames, once no request is in flight\n"
    "  --fixed-step SECONDS     advance every clock by SECONDS a frame, as fast as possible\n"
    "  --max-fps N              at most N frames a second, 0 for no cap (the display's rate\n"
    "                           in a window, 60 headless)\n"
    "  --size WxH               screen size in pixels (1280x720)\n"
    "  --seed N                 seed of the engine's random numbers (1)\n"
    "  --screen NAME            first screen (the permission screen)\n"
    "  --set KEY=VALUE          a setting or scene value (repeatable); server= and app= are\n"
    "                           --server and --app, location=LAT,LON the device's position,\n"
    "                           marker_download_cap=BYTES what one marker's content may\n"
    "                           download (268435456)\n"
    "  --log-level LEVEL        least level the terminal shows: info (the milestones),\n"
    "                           warning or error (info)\n"
    "  --verbose                every log line on the terminal, details included\n"
    "  --log-file PATH          the full log, every line (default\n"
    "                           $XDG_STATE_HOME/korvel/korvel.log, else\n"
    "                           ~/.local/state/korvel/korvel.log; the previous run's is kept\n"
    "                           as korvel.log.1, the started korvel-server's log beside it)\n"
    "output:\n"
    "  --screenshot FILE        PNG of the last frame\n"
    "  --screenshot-every S     a PNG every S seconds of engine time into --screenshots DIR\n"
    "  --screenshots DIR\n"
    "  --dump-scene FILE        the scene as JSON at exit\n"
    "folders and desktop:\n"
    "  --data-dir DIR  --cache-dir DIR  --contacts-dir DIR  --config-dir DIR\n"
    "  --browser-command PATH   program that opens links (xdg-open)\n"
    "  --deny-permission NAME   answer NAME's request with a refusal (repeatable)\n"
    "\n"
    "  --help                   show this help and exit\n"
    "  --version                print the version and exit\n"
    "\n"
    "In a window: Escape is the back key, Ctrl + drag pinches and turns, F3 shows frame\n"
    "statistics, F11 writes the scene dump, F12 a screenshot. On the simulated camera\n"
    "without a script: R recognises the demo poster, L loses it, F finds it again, the left\n"
    "and right arrows move the camera sideways, up and down bring it nearer and farther.\n";

namespace {

// Succeeds only when the whole text is one number that fits T. std::from_chars ignores the locale
// and accepts neither leading spaces nor a plus sign. On trailing characters `value` has already
// been overwritten although the result is false, so callers must not use it after a failure.
template <class T>
bool parseNumber(std::string_view text, T& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Comparing `end` with the end of the text refuses leftovers: "12x" parses as 12 but stops at
    // the x.
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// Splits at the first lowercase x: "1280x720" gives "1280" and "720", while "1280x720x2" fails
// because "720x2" is not a number. Both sides must lie in 1 to 16384. The width may already be
// written when the height is refused.
bool parseSize(std::string_view text, int& width, int& height) {
    const auto x = text.find('x');
    if (x == std::string_view::npos)
        return false;
    return parseNumber(text.substr(0, x), width) && parseNumber(text.substr(x + 1), height) &&
           width >= 1 && height >= 1 && width <= 16384 && height <= 16384;
}

// The lengths 7 and 8 are those of the prefixes themselves, so at least one character must follow.
// The match is case-sensitive, and what follows the prefix is not examined.
bool isHttpUrl(std::string_view url) {
    return (url.starts_with("http://") && url.size() > 7) ||
           (url.starts_with("https://") && url.size() > 8);
}

}  // namespace

// Expects the arguments without the program's name, since the first element is already read as a
// flag. A repeated flag overwrites its earlier value, except --deny-permission, which collects,
// and --set, which does so per key.
CommandLine parseCommandLine(const std::vector<std::string>& args) {
    AppOptions o;
    using Handler = std::function<std::optional<std::string>(const std::string&)>;
    // The returned handler keeps a reference to the member of `o` itself, not to this lambda's
    // parameter, so it stays usable after the builder returns. The path is stored as given,
    // without a look at the disk.
    auto path = [](std::filesystem::path& field) {
        return Handler([&field](const std::string& v) -> std::optional<std::string> {
            field = v;
            return std::nullopt;
        });
    };
    // Any value, even an empty one, makes the optional set, which keeps "given" apart from "not
    // given".
    auto optionalPath = [](std::optional<std::filesystem::path>& field) {
        return Handler([&field](const std::string& v) -> std::optional<std::string> {
            field = v;
            return std::nullopt;
        });
    };
    auto text = [](std::string& field) {
        return Handler([&field](const std::string& v) -> std::optional<std::string> {
            field = v;
            return std::nullopt;
        });
    };
    // The handler keeps the `flag` pointer for its message, so pass a string literal or something
    // else that outlives the table.
    auto seconds = [](double& field, const char* flag) {
        return Handler([&field, flag](const std::string& v) -> std::optional<std::string> {
            // std::from_chars also reads "inf" and "nan"; the finite check is needed because a NaN
            // would pass the comparison with zero.
            if (!parseNumber(v, field) || !std::isfinite(field) || field <= 0.0)
                return std::string(flag) + " wants a positive number of seconds, got '" + v + "'";
            return std::nullopt;
        });
    };
    // The handlers refer to `o`, so the table must not outlive this call. Flags without a value
    // are handled in the loop instead, because an entry here always consumes the next argument.
    const std::map<std::string_view, Handler> withValue = {
        {"--server",
         [&](const std::string& v) -> std::optional<std::string> {
             if (!isHttpUrl(v))
                 return "--server wants an http:// or https:// address, got '" + v + "'";
             o.serverUrl = v;
             return std::nullopt;
         }},
        {"--content", path(o.contentDir)},
        {"--log-file", path(o.logFile)},
        {"--app",
         [&](const std::string& v) -> std::optional<std::string> {
             if (v.empty())
                 return "--app wants a name";
             o.appName = v;
             return std::nullopt;
         }},
        {"--ar",
         [&](const std::string& v) -> std::optional<std::string> {
             if (v == "simulated")
                 o.ar = ArBackend::Simulated;
             else if (v == "vision")
                 o.ar = ArBackend::Vision;
             else
                 return "--ar wants simulated or vision, got '" + v + "'";
             return std::nullopt;
         }},
        {"--recognition",
         [&](const std::string& v) -> std::optional<std::string> {
             if (v == "cloud")
                 o.recognition = RecognitionMode::Cloud;
             else if (v == "local")
                 o.recognition = RecognitionMode::Local;
             else
                 return "--recognition wants cloud or local, got '" + v + "'";
             return std::nullopt;
         }},
        {"--fov",
         [&](const std::string& v) -> std::optional<std::string> {
             // Parsed into a local so that the optional member stays unset unless the value is
             // accepted.
             double fov = 0.0;
             // Both bounds are exclusive, and the negated form also refuses a NaN, for which each
             // comparison is false.
             if (!parseNumber(v, fov) || !(fov > 1.0 && fov < 179.0))
                 return "--fov wants a vertical field of view in degrees, got '" + v + "'";
             o.fieldOfView = fov;
             return std::nullopt;
         }},
        {"--ar-script", path(o.arScript)},
        {"--script", path(o.arScript)},
        {"--camera", text(o.cameraSource)},
        {"--targets", path(o.targetsDir)},
        {"--frames",
         [&](const std::string& v) -> std::optional<std::string> {
             // Zero, the default for running without a frame limit, is refused when given
             // explicitly.
             if (!parseNumber(v, o.frames) || o.frames < 1)
                 return "--frames wants a positive number, got '" + v + "'";
             return std::nullopt;
         }},
        {"--fixed-step", seconds(o.fixedStep, "--fixed-step")},
        {"--max-fps",
         [&](const std::string& v) -> std::optional<std::string> {
             int fps = 0;
             // Zero is valid here and is stored as a set value, distinct from leaving the option
             // unset.
             if (!parseNumber(v, fps) || fps < 0)
                 return "--max-fps wants a number of frames a second (0: no cap), got '" + v + "'";
             o.maxFps = fps;
             return std::nullopt;
         }},
        {"--screenshot-every", seconds(o.screenshotEvery, "--screenshot-every")},
        {"--screenshots", path(o.screenshotsDir)},
        {"--screenshot", path(o.screenshotFile)},
        {"--dump-scene", path(o.dumpSceneFile)},
        {"--data-dir", optionalPath(o.dataDir)},
        {"--cache-dir", optionalPath(o.cacheDir)},
        {"--contacts-dir", optionalPath(o.contactsDir)},
        {"--config-dir", optionalPath(o.configDir)},
        {"--size",
         [&](const std::string& v) -> std::optional<std::string> {
             if (!parseSize(v, o.width, o.height))
                 return "--size wants WIDTHxHEIGHT in pixels, got '" + v + "'";
             return std::nullopt;
         }},
        {"--seed",
         [&](const std::string& v) -> std::optional<std::string> {
             // The seed is unsigned, so a text with a minus sign fails to parse instead of
             // wrapping round.
             if (!parseNumber(v, o.seed))
                 return "--seed wants a number, got '" + v + "'";
             return std::nullopt;
         }},
        {"--screen", text(o.screen)},
        {"--browser-command", text(o.browserCommand)},
        {"--deny-permission",
         [&](const std::string& v) -> std::optional<std::string> {
             o.deniedPermissions.push_back(v);
             return std::nullopt;
         }},
        {"--set",
         [&](const std::string& v) -> std::optional<std::string> {
             // Only the first equals sign splits: "a=b=c" stores "b=c" under "a", and "a=" stores
             // an empty value. An empty key is refused.
             const auto eq = v.find('=');
             if (eq == std::string::npos || eq == 0)
                 return "--set wants KEY=VALUE, got '" + v + "'";
             o.values[v.substr(0, eq)] = v.substr(eq + 1);
             return std::nullopt;
         }},
        {"--log-level",
         [&](const std::string& v) -> std::optional<std::string> {
             if (v == "info")
                 o.logLevel = log::Level::Info;
             else if (v == "warning")
                 o.logLevel = log::Level::Warning;
             else if (v == "error")
                 o.logLevel = log::Level::Error;
             else
                 return "--log-level wants info, warning or error, got '" + v + "'";
             return std::nullopt;
         }},
    };

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& flag = args[i];
        // Takes effect at once, so later arguments go unchecked, but an earlier error is reported
        // first. After a flag that wants a value, the same text is that value: "--app --help"
        // names the application "--help".
        if (flag == "--help" || flag == "-h")
            return HelpRequest{};
        if (flag == "--version")
            return VersionRequest{};
        if (flag == "--headless") {
            o.headless = true;
            continue;
        }
        if (flag == "--verbose") {
            o.verbose = true;
            continue;
        }
        const auto handler = withValue.find(flag);
        if (handler == withValue.end())
            return CommandLineError{"unknown option '" + flag + "' (see --help)"};
        // Must come before the handler call, which reads the element after the flag.
        if (i + 1 >= args.size())
            return CommandLineError{"missing value after '" + flag + "'"};
        // The increment skips the value: for "--seed 7" at index 0 the handler gets index 1, and
        // the loop goes on at index 2.
        if (auto error = handler->second(args[++i]))
            return CommandLineError{*error};
    }
    // The content server base and the application name are settings too.
    if (auto it = o.values.find("server"); it != o.values.end()) {
        // The --set handler stores any text, so the address is checked here. Running after the
        // loop, this value replaces that of --server whichever came first.
        if (!isHttpUrl(it->second))
            return CommandLineError{"--set server wants an http:// or https:// address, got '" +
                                    it->second + "'"};
        o.serverUrl = it->second;
    }
    // An empty value is ignored and leaves the name as it was, whereas --app with an empty value
    // is an error.
    if (auto it = o.values.find("app"); it != o.values.end() && !it->second.empty())
        o.appName = it->second;
    // The interval and the folder are accepted only together. An interval above zero means it was
    // given, since its handler refuses anything else.
    if (o.screenshotEvery > 0.0 && o.screenshotsDir.empty())
        return CommandLineError{"--screenshot-every needs --screenshots DIR"};
    if (!o.screenshotsDir.empty() && o.screenshotEvery <= 0.0)
        return CommandLineError{"--screenshots needs --screenshot-every SECONDS"};
    return o;
}

}  // namespace korvel
