/*
 * Charges bytes from several threads against one cap without a lock, and words the messages for
 * downloads that did not fit.
 */
#include "platform/download_budget.h"

#include "engine/core/log.h"

namespace korvel {

DownloadBudget::DownloadBudget(std::string owner, std::uint64_t capBytes)
    : owner_(std::move(owner)), cap_(capBytes) {}

bool DownloadBudget::take(std::uint64_t bytes) {
    std::uint64_t used = used_.load();
    do {
        // Subtracting from the cap avoids an overflow in used + bytes: with a cap of 100 and 80
        // used, 30 bytes fail because 80 > 70.
        if (bytes > cap_ || used > cap_ - bytes)
            return false;
    } while (!used_.compare_exchange_weak(used, used + bytes));
    return true;
}

std::string DownloadBudget::refusal() const {
    return owner_ + ": download left out, at most " + std::to_string(cap_) +
           " bytes are downloaded";
}

void DownloadBudget::leaveOut(const std::string& url) {
    ++leftOut_;
    log::warning(owner_ + ": " + url + " left out, its downloads would pass " +
                 std::to_string(cap_) + " bytes (" + std::to_string(leftOut_) + " left out)");
}

}  // namespace korvel
