#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/http_client.h"

namespace korvel {

class DownloadBudget;

// The HTTP client as the content of the open marker uses it: every GET sent while a marker is
// open counts against that marker's cap of downloaded bytes. A download that would pass it is
// left out, with a warning naming the marker and the count left out: refused at once once the
// cap is reached, cut where its body would pass it. Other requests (uploads), and every request
// while no marker is open, pass unchanged. `inner` must outlive it.
class MarkerDownloads : public HttpClient {
  public:
    static constexpr std::uint64_t kDefaultCapBytes = std::uint64_t{256} << 20;

    MarkerDownloads(HttpClient& inner, std::uint64_t capBytes = kDefaultCapBytes);

    // The marker whose content is fetched from now on; its count starts at zero.
    void open(const std::string& markerUID);
    // The marker's content is gone; downloads still running keep their marker's count.
    void close();

    HttpRequest send(HttpRequestParams params) override;

  private:
    HttpClient& inner_;
    std::uint64_t capBytes_;
    std::shared_ptr<DownloadBudget> budget_;
};

}  // namespace korvel
