// korvel-make-icon OUTDIR: writes korvel's icon as OUTDIR/korvel-SIZE.png at each desktop size,
// so that the build installs the icon it draws instead of a stored picture.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/app_icon.h"
#include "platform/files.h"
#include "platform/png_jpeg/png_jpeg_image_codec.h"

int main(int argc, char** argv) {
    using namespace korvel;
    if (argc != 2) {
        std::fputs("usage: korvel-make-icon OUTDIR\n", stderr);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const PngJpegImageCodec codec;
    for (int size : kAppIconSizes) {
        std::vector<std::uint8_t> rows = drawAppIcon(size);
        // The codec takes rows bottom first.
        std::vector<std::uint8_t> flipped(rows.size());
        const std::size_t stride = static_cast<std::size_t>(size) * 4;
        for (int y = 0; y < size; ++y)
            std::copy_n(&rows[y * stride], stride, &flipped[(size - 1 - y) * stride]);
        const auto png = codec.encodePng(size, size, flipped);
        const auto file = folder / ("korvel-" + std::to_string(size) + ".png");
        if (png.empty() || !writeFileAtomic(file, std::span<const std::uint8_t>(png))) {
            std::fprintf(stderr, "korvel-make-icon: cannot write %s\n", file.c_str());
            return 1;
        }
    }
    return 0;
}
