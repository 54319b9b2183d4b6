#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

constexpr const char* kUsage =
    "usage: korvel [options]\n"
    "\n"
    "Marker-based augmented reality: point the camera at a printed marker and its content\n"
    "appears on it.\n"
    "\n"
    "options:\n"
    "  --help       show this help and exit\n"
    "  --version    print the version and exit\n";

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("korvel %s\n", KORVEL_VERSION);
            return 0;
        }
        std::fprintf(stderr, "korvel: unknown option '%s' (see --help)\n", argv[i]);
        return 2;
    }
    std::fputs(kUsage, stdout);
    return 0;
}
