/*
 * Sends HTTP requests through one libcurl handle and collects each answer's status, headers and
 * body. Each public request clears the options of the one before, sets its own and then hands over
 * to a shared last step that adds the common options and runs the transfer. Clearing the options
 * keeps the open connection, so successive requests can reuse it. The CA file and source address
 * live in the object, not in the handle, and are applied again each time.
 */
#include "http_exchange.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <stdexcept>

namespace korvel::server::testing {
namespace {

CURL* handle(void* curl) {
    return static_cast<CURL*>(curl);
}

// libcurl may deliver the body in several pieces, so they are appended. Returning anything but the
// size received would abort the transfer.
std::size_t collectBody(char* data, std::size_t size, std::size_t count, void* out) {
    static_cast<HttpAnswer*>(out)->body.append(data, size * count);
    return size * count;
}

// Runs once per header line. The status line and the blank last line hold no colon and are passed
// over. "Content-Type: text/html" is stored as "content-type" with "text/html"; when a name comes
// twice, the later value replaces the earlier one.
std::size_t collectHeader(char* data, std::size_t size, std::size_t count, void* out) {
    const std::string line(data, size * count);
    // Only the first colon splits the line, so a value such as a URL keeps its own.
    const std::size_t colon = line.find(':');
    if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        // tolower is undefined for negative values, hence the unsigned char.
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        std::string value = line.substr(colon + 1);
        const std::size_t first = value.find_first_not_of(" \t");
        const std::size_t last = value.find_last_not_of(" \t\r\n");
        value = first == std::string::npos ? "" : value.substr(first, last - first + 1);
        static_cast<HttpAnswer*>(out)->headers[name] = value;
    }
    return size * count;
}

// libcurl does not copy a header list, so this owner has to outlive the transfer that uses it.
struct HeaderList {
    curl_slist* list = nullptr;
    ~HeaderList() { curl_slist_free_all(list); }
    void add(const std::string& header) { list = curl_slist_append(list, header.c_str()); }
};

}  // namespace

// A missing header and one with an empty value both give an empty string.
std::string HttpAnswer::header(const std::string& lowerName) const {
    const auto it = headers.find(lowerName);
    return it == headers.end() ? std::string() : it->second;
}

nlohmann::ordered_json HttpAnswer::json() const {
    return nlohmann::ordered_json::parse(body, nullptr, false);
}

HttpExchange::HttpExchange() : curl_(curl_easy_init()) {
    if (curl_ == nullptr)
        throw std::runtime_error("curl_easy_init failed");
}

HttpExchange::~HttpExchange() {
    curl_easy_cleanup(handle(curl_));
}

void HttpExchange::disconnect() {
    // Cleaning up the handle is what closes its connections; a reset would keep them open.
    curl_easy_cleanup(handle(curl_));
    curl_ = curl_easy_init();
    if (curl_ == nullptr)
        throw std::runtime_error("curl_easy_init failed");
}

// Expects a handle that was just reset and given its address and method. The options set here
// point into this call's own answer, so they must be set anew for every transfer.
HttpAnswer HttpExchange::perform() {
    CURL* curl = handle(curl_);
    HttpAnswer answer;
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
    // Keeps libcurl from using signals for its timeouts, which matters when several threads each
    // run an exchange.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collectBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collectHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &answer);
    if (!caFile_.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile_.c_str());
    // The "host!" prefix makes libcurl read the rest as an address or host name and not as the
    // name of a network interface.
    const std::string source = "host!" + sourceAddress_;
    if (!sourceAddress_.empty())
        curl_easy_setopt(curl, CURLOPT_INTERFACE, source.c_str());
    // An HTTP error such as 404 or 500 still counts as a completed transfer and sets the status;
    // only a failed transfer leaves it at 0 and fills in the error text.
    if (curl_easy_perform(curl) == CURLE_OK) {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    } else {
        answer.error = error;
    }
    // The buffer ends with this function while the handle lives on, so libcurl must let go of it.
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    return answer;
}

HttpAnswer HttpExchange::get(const std::string& url, const std::vector<std::string>& headers) {
    CURL* curl = handle(curl_);
    HeaderList list;
    for (const std::string& header : headers)
        list.add(header);
    curl_easy_reset(curl);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list.list);
    return perform();
}

HttpAnswer HttpExchange::request(const std::string& method, const std::string& url) {
    CURL* curl = handle(curl_);
    curl_easy_reset(curl);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Replaces only the method word in the request; the empty body below is set separately.
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    // An empty body with its length, so that no method leaves the server waiting for one.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "");
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, 0L);
    return perform();
}

HttpAnswer HttpExchange::getTarget(const std::string& baseUrl, const std::string& requestTarget) {
    CURL* curl = handle(curl_);
    curl_easy_reset(curl);
    curl_easy_setopt(curl, CURLOPT_URL, baseUrl.c_str());
    // The base address only decides where to connect, and this text is sent in the request line
    // unchanged.
    curl_easy_setopt(curl, CURLOPT_REQUEST_TARGET, requestTarget.c_str());
    return perform();
}

HttpAnswer HttpExchange::postForm(const std::string& url, const std::vector<FormField>& fields) {
    CURL* curl = handle(curl_);
    curl_easy_reset(curl);
    // The form must exist until the transfer is over, and the deleter frees it on every way out.
    std::unique_ptr<curl_mime, decltype(&curl_mime_free)> mime(curl_mime_init(curl),
                                                               curl_mime_free);
    for (const FormField& field : fields) {
        curl_mimepart* part = curl_mime_addpart(mime.get());
        curl_mime_name(part, field.name.c_str());
        // The length is passed explicitly, so data with zero bytes is sent whole.
        curl_mime_data(part, field.data.data(), field.data.size());
        if (field.fileName)
            curl_mime_filename(part, field.fileName->c_str());
        if (!field.contentType.empty())
            curl_mime_type(part, field.contentType.c_str());
    }
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime.get());
    HttpAnswer answer = perform();
    // Detaches the form from the handle before it is freed on return.
    curl_easy_setopt(curl, CURLOPT_MIMEPOST, nullptr);
    return answer;
}

HttpAnswer HttpExchange::postRaw(const std::string& url, const std::string& contentType,
                                 const std::string& body, const std::vector<std::string>& headers) {
    CURL* curl = handle(curl_);
    HeaderList list;
    list.add("Content-Type: " + contentType);
    // A header name without a value removes the header. libcurl would otherwise announce a large
    // body with "Expect: 100-continue" and wait for the server before sending it.
    list.add("Expect:");
    for (const std::string& header : headers)
        list.add(header);
    curl_easy_reset(curl);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list.list);
    // libcurl keeps only the pointer, so body has to stay unchanged until the transfer ends.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    HttpAnswer answer = perform();
    // The list is freed when this function returns, so the handle must not keep pointing to it.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    return answer;
}

std::vector<FormField> statsForm(const std::string& document) {
    // Without a file name the part is sent as an ordinary form field, not as an upload.
    return {FormField{"json_stats", document, std::nullopt, "text/plain; charset=utf-8"}};
}

}  // namespace korvel::server::testing
