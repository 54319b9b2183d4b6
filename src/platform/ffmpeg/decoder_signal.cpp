/*
 * Posts the stored callback once, on the first progress, and after that an empty task only when a
 * wake-up was asked for.
 */
#include "platform/ffmpeg/decoder_signal.h"

#include "engine/core/main_thread_queue.h"

namespace korvel {

void DecoderSignal::progressed() {
    std::function<void()> opened;
    {
        std::lock_guard lock(mutex_);
        opened = std::move(onOpened_);
        onOpened_ = nullptr;
    }
    if (opened)
        queue_.post(std::move(opened));
    else if (wakeWanted_.exchange(false))
        queue_.post([] {});
}

}  // namespace korvel
