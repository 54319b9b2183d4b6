#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace korvel::server::testing {

struct HttpAnswer {
    long status = 0;  // 0 when the transfer failed
    std::string error;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;

    std::string header(const std::string& lowerName) const;
    // The body as JSON; a discarded value when it is not JSON.
    nlohmann::ordered_json json() const;
};

// One part of a multipart form; a file part when fileName is set.
struct FormField {
    std::string name;
    std::string data;
    std::optional<std::string> fileName;
    std::string contentType;
};

// A libcurl easy handle that keeps its connection between requests, as one client would.
// Targets are sent as written (no path normalisation), so traversal attempts reach the server.
class HttpExchange {
  public:
    HttpExchange();
    ~HttpExchange();
    HttpExchange(const HttpExchange&) = delete;
    HttpExchange& operator=(const HttpExchange&) = delete;

    HttpAnswer get(const std::string& url, const std::vector<std::string>& headers = {});
    HttpAnswer postForm(const std::string& url, const std::vector<FormField>& fields);
    HttpAnswer postRaw(const std::string& url, const std::string& contentType,
                       const std::string& body, const std::vector<std::string>& headers = {});
    // Any other method, with an empty body.
    HttpAnswer request(const std::string& method, const std::string& url);
    // GET with a request target that is not a URL path (curl's own URL parser would refuse it).
    HttpAnswer getTarget(const std::string& baseUrl, const std::string& requestTarget);
    // Trusts the certificates of this PEM file for HTTPS (peer and host are always verified).
    void trust(const std::string& caFile) { caFile_ = caFile; }
    // Connects from this local address (any 127.x.y.z acts as another client machine).
    void bindTo(const std::string& sourceAddress) { sourceAddress_ = sourceAddress; }
    // Closes the kept-alive connection, so that a server can stop without waiting for it.
    void disconnect();

  private:
    HttpAnswer perform();

    void* curl_;
    std::string caFile_;
    std::string sourceAddress_;
};

// The multipart body of the client's statistics upload.
std::vector<FormField> statsForm(const std::string& document);

}  // namespace korvel::server::testing
