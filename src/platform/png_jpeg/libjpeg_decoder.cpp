#include "platform/png_jpeg/libjpeg_decoder.h"

#include <csetjmp>
#include <cstdio>
#include <string>

#include <jpeglib.h>

namespace korvel {

namespace {

// A progressive picture may hold any number of scans, each a pass over the whole picture.
constexpr int kMaxScans = 500;

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void failWith(j_common_ptr info) {
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->jump, 1);
}

// Warnings mark corrupt data the library would paper over; they end the decode too.
void onMessage(j_common_ptr info, int level) {
    if (level < 0)
        failWith(info);
}

void onProgress(j_common_ptr info) {
    auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (decompress->progressive_mode && decompress->input_scan_number > kMaxScans) {
        auto* errors = reinterpret_cast<ErrorManager*>(info->err);
        std::snprintf(errors->message, sizeof errors->message, "more than %d scans", kMaxScans);
        std::longjmp(errors->jump, 1);
    }
}

// What a run of the decoder produced; kept outside the function that sets the jump point.
struct JpegRun {
    const ImageLimits* limits = nullptr;
    bool pixels = false;  // decode the pixels, not only the header
    ImageInfo info;
    std::vector<std::uint8_t> rgba;
    std::string error;
};

std::string sizeProblem(const ImageLimits& limits, JDIMENSION width, JDIMENSION height) {
    const auto decoded = static_cast<unsigned long long>(width) * height * 4;
    if (width == 0 || height == 0)
        return "picture without pixels";
    if (width > static_cast<JDIMENSION>(limits.maxWidth) ||
        height > static_cast<JDIMENSION>(limits.maxHeight) || decoded > limits.maxDecodedBytes) {
        return "picture too large: " + std::to_string(width) + " x " + std::to_string(height);
    }
    return {};
}

// CMYK as Adobe writes it (inverted) to RGBA, in place from the end so no buffer is needed.
void cmykRowToRgba(std::uint8_t* row, JDIMENSION width) {
    for (JDIMENSION x = 0; x < width; ++x) {
        std::uint8_t* p = row + 4 * x;
        const unsigned k = p[3];
        p[0] = static_cast<std::uint8_t>(p[0] * k / 255);
        p[1] = static_cast<std::uint8_t>(p[1] * k / 255);
        p[2] = static_cast<std::uint8_t>(p[2] * k / 255);
        p[3] = 255;
    }
}

// Runs libjpeg over `bytes`; every C++ object it touches lives in `run`, so the jump out of an
// error skips no destructor.
void runDecoder(const unsigned char* bytes, unsigned long size, JpegRun* run) {
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    jpeg_progress_mgr progress{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = failWith;
    errors.base.emit_message = onMessage;
    if (setjmp(errors.jump)) {
        run->error = errors.message;
        jpeg_destroy_decompress(&info);
        return;
    }
    jpeg_create_decompress(&info);
    progress.progress_monitor = onProgress;
    info.progress = &progress;
    info.mem->max_memory_to_use = static_cast<long>(run->limits->maxDecodedBytes * 4);
    jpeg_mem_src(&info, bytes, size);
    jpeg_read_header(&info, TRUE);
    run->info.format = ImageFormat::Jpeg;
    run->info.width = static_cast<int>(info.image_width);
    run->info.height = static_cast<int>(info.image_height);
    run->info.error = sizeProblem(*run->limits, info.image_width, info.image_height);
    if (!run->info.error.empty() || !run->pixels) {
        jpeg_destroy_decompress(&info);
        return;
    }
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    const std::size_t stride = static_cast<std::size_t>(info.output_width) * 4;
    run->rgba.resize(stride * info.output_height);
    while (info.output_scanline < info.output_height) {
        // Rows arrive top first; textures keep them bottom first.
        JSAMPROW row = &run->rgba[(info.output_height - 1 - info.output_scanline) * stride];
        jpeg_read_scanlines(&info, &row, 1);
        if (cmyk)
            cmykRowToRgba(row, info.output_width);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
}

JpegRun runOn(std::span<const std::uint8_t> bytes, const ImageLimits& limits, bool pixels) {
    JpegRun run;
    run.limits = &limits;
    run.pixels = pixels;
    run.info.format = ImageFormat::Jpeg;
    runDecoder(bytes.data(), static_cast<unsigned long>(bytes.size()), &run);
    return run;
}

}  // namespace

ImageInfo readJpegInfo(std::span<const std::uint8_t> bytes, const ImageLimits& limits) {
    JpegRun run = runOn(bytes, limits, false);
    if (!run.error.empty())
        run.info.error = "unreadable JPEG header: " + run.error;
    return run.info;
}

DecodedImage decodeJpeg(std::span<const std::uint8_t> bytes, const ImageLimits& limits) {
    JpegRun run = runOn(bytes, limits, true);
    DecodedImage image;
    if (!run.error.empty()) {
        image.error = "cannot decode JPEG: " + run.error;
    } else if (!run.info.ok()) {
        image.error = run.info.error;
    } else {
        image.width = run.info.width;
        image.height = run.info.height;
        image.rgba = std::move(run.rgba);
    }
    return image;
}

}  // namespace korvel
