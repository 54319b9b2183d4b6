#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace korvel {

// The bytes a group of downloads (those of one marker's content) may take together. The
// transfers charge it as their bodies arrive, from any thread; a download that would take the
// group past its cap is left out.
class DownloadBudget {
  public:
    // `owner` names the group in messages ("Marker U1").
    DownloadBudget(std::string owner, std::uint64_t capBytes);

    // Thread-safe. Charges `bytes`; false, charging nothing, when they would pass the cap.
    bool take(std::uint64_t bytes);
    // Thread-safe. True once nothing more fits.
    bool spent() const { return used_.load() >= cap_; }
    std::uint64_t cap() const { return cap_; }
    // The error of a download left out.
    std::string refusal() const;
    // Main thread: counts a download left out and warns, naming the owner, the address and the
    // count so far.
    void leaveOut(const std::string& url);

  private:
    std::string owner_;
    std::uint64_t cap_;
    std::atomic<std::uint64_t> used_{0};
    std::size_t leftOut_ = 0;
};

}  // namespace korvel
