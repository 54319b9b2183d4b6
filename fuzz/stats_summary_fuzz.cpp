// Fuzzes what korvel-server reads from a statistics upload: the bounded JSON reader, the summary
// of the document and the duration parser, with the checks the database and the report rely on.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/bounded_json.h"
#include "core/stats_document.h"

namespace {

using namespace korvel::server;

void require(bool condition) {
    if (!condition)
        __builtin_trap();
}

void requireDurationInRange(const std::optional<std::int64_t>& seconds) {
    if (seconds) {
        const std::int64_t bound = kDurationMaxMinutes * 60 + kDurationMaxSeconds;
        require(*seconds >= -bound && *seconds <= bound);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    requireDurationInRange(parseDurationText(text));

    StatsDocumentError error = StatsDocumentError::None;
    const auto document = summariseStatsDocument(text, error);
    if (document) {
        require(error == StatsDocumentError::None);
        require(document->text == text);
        require(document->sha256.size() == 64);
        requireDurationInRange(document->durationSeconds);
        for (const StatsContent& content : document->contents)
            requireDurationInRange(content.seconds);
    } else {
        require(error != StatsDocumentError::None);
    }

    JsonFailure failure = JsonFailure::Malformed;
    if (const auto value = parseBoundedJson(text, 4, failure)) {
        // What passed the bound serialises without a deep descent.
        require(!value->dump().empty());
    }
    return 0;
}
