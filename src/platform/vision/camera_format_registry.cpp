/*
 * Carries camera pictures from the worker that converts them to the main thread that shows them,
 * and sends their pixel buffers back for reuse. convert() builds a set of pictures without holding
 * the lock, show() swaps it with the current set and retires the old one, and the next convert()
 * takes over the retired buffers. mutex_ guards the formats and both sets. uprightGray_ is used
 * outside the lock, so convert() must not run on two threads at once.
 */
#include "platform/vision/camera_format_registry.h"

#include <atomic>
#include <utility>

#include "platform/vision/camera_image_conversion.h"

namespace korvel {

namespace {

// The buffer of a retired picture when nobody holds the picture any longer.
std::vector<std::uint8_t> recycled(std::shared_ptr<CameraImage> picture) {
    // The caller moves its pointer in, so a count of 1 means that no reader is left. The picture
    // has already gone from current_, so latest() cannot hand out a new reference between this
    // test and the move.
    if (!picture || picture.use_count() != 1)
        return {};
    // The last reader let it go on another thread: its reads come before our writes.
    std::atomic_thread_fence(std::memory_order_acquire);
    return std::move(picture->pixels);
}

}  // namespace

bool CameraFormatRegistry::deliverable(CameraPixelFormat format) {
    return format == CameraPixelFormat::RGB888 || format == CameraPixelFormat::GRAYSCALE;
}

bool CameraFormatRegistry::setEnabled(CameraPixelFormat format, bool enabled) {
    if (!deliverable(format))
        return false;
    // Declared before the guard and so destroyed after it: freeing a large buffer does not keep
    // the other thread waiting.
    std::shared_ptr<CameraImage> dropped;  // released after the lock
    std::lock_guard lock(mutex_);
    if (enabled) {
        formats_.insert(format);
        return true;
    }
    formats_.erase(format);
    (format == CameraPixelFormat::RGB888 ? current_.rgb : current_.gray).swap(dropped);
    return true;
}

bool CameraFormatRegistry::enabled(CameraPixelFormat format) const {
    std::lock_guard lock(mutex_);
    return formats_.contains(format);
}

CameraPictures CameraFormatRegistry::convert(CameraImage& view) {
    bool wantRgb = false;
    bool wantGray = false;
    CameraPictures retired;
    {
        std::lock_guard lock(mutex_);
        wantRgb = formats_.contains(CameraPixelFormat::RGB888);
        wantGray = formats_.contains(CameraPixelFormat::GRAYSCALE);
        // The retired set is taken whole. A picture that a reader still holds is not reused; it is
        // freed when that reader lets go.
        retired = std::exchange(retired_, {});
    }
    CameraPictures out;
    if (wantGray) {
        out.gray = std::make_shared<CameraImage>();
        out.gray->pixels = recycled(std::move(retired.gray));
        // When either step fails the result is null, which show() skips, so the earlier grey
        // picture stays current.
        if (!grayFromRgb(view, uprightGray_) || !turnCounterClockwise(uprightGray_, *out.gray))
            out.gray.reset();
    }
    if (wantRgb) {
        out.rgb = std::make_shared<CameraImage>();
        out.rgb->pixels = recycled(std::move(retired.rgb));
        if (!turnCounterClockwise(view, *out.rgb))
            out.rgb.reset();
    }
    // Both conversions above read `view`, so it can be moved from only now.
    out.view = std::make_shared<CameraImage>(std::move(view));
    view.pixels = recycled(std::move(retired.view));
    return out;
}

void CameraFormatRegistry::show(CameraPictures pictures) {
    std::lock_guard lock(mutex_);
    // A format unregistered since the picture was converted gets nothing.
    if (pictures.rgb && formats_.contains(CameraPixelFormat::RGB888)) {
        // After the swap `pictures` holds the picture shown until now, and that is the one to
        // retire.
        current_.rgb.swap(pictures.rgb);
        retired_.rgb = std::move(pictures.rgb);
    }
    if (pictures.gray && formats_.contains(CameraPixelFormat::GRAYSCALE)) {
        current_.gray.swap(pictures.gray);
        retired_.gray = std::move(pictures.gray);
    }
    if (pictures.view) {
        current_.view.swap(pictures.view);
        retired_.view = std::move(pictures.view);
    }
}

std::shared_ptr<const CameraImage> CameraFormatRegistry::latest(CameraPixelFormat format) const {
    std::lock_guard lock(mutex_);
    if (format == CameraPixelFormat::RGB888)
        return current_.rgb;
    if (format == CameraPixelFormat::GRAYSCALE)
        return current_.gray;
    return nullptr;
}

std::shared_ptr<const CameraImage> CameraFormatRegistry::latestView() const {
    std::lock_guard lock(mutex_);
    return current_.view;
}

void CameraFormatRegistry::clearPictures() {
    CameraPictures dropped;  // released after the lock
    std::lock_guard lock(mutex_);
    std::swap(current_, dropped);
    retired_ = {};
}

}  // namespace korvel
