/*
 * Serves recognition queries over a target store that a background thread fills. The thread
 * imports the content pictures, refreshes the catalog and only then raises an atomic flag, which a
 * query tests before anything else. A query goes from the catalog's targets for its application
 * through the form reader to the recogniser, and leaves as an HTTP status with a JSON body. The
 * features URL in that body names the application and id by which the features file is looked up.
 */
#include "targets/target_service.h"

#include <cstdio>
#include <iostream>

#include "targets/content_targets.h"
#include "targets/recognition_query.h"
#include "targets/target_catalog.h"
#include "targets/target_recognizer.h"
#include "targets/target_store.h"

namespace korvel::server {
namespace {

std::string hex(std::uint64_t value) {
    // Sixteen digits, zero-padded: 255 becomes 00000000000000ff. As text the hash survives JSON
    // readers that hold numbers as doubles, exact only up to 2^53.
    char text[20];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

}  // namespace

TargetService::TargetService(const std::filesystem::path& content,
                             const std::filesystem::path& data)
    : store_(std::make_unique<TargetStore>(data)),
      catalog_(std::make_unique<TargetCatalog>(*store_)),
      recognizer_(std::make_unique<TargetRecognizer>(*store_)) {
    // The path is captured by value, because the thread may outlive the constructor's argument.
    loader_ = std::thread([this, content] {
        try {
            for (const std::string& error :
                 importContentTargets(*store_, content, [this] { return stopping_.load(); }))
                std::cerr << "korvel-server: " << error << "\n";
            if (stopping_)
                return;
            catalog_->refresh();
            // Raised after the refresh, so that a query which sees it finds the targets loaded. An
            // exception before this point leaves it down, and queries keep getting 503.
            ready_ = true;
            catalog_->start();
        } catch (const std::exception& error) {
            std::cerr << "korvel-server: recognition targets not loaded: " << error.what() << "\n";
        }
    });
}

TargetService::~TargetService() {
    // The flag comes first so that a running import can end early. The join precedes the catalog's
    // stop, because the thread itself may still start the catalog.
    stopping_ = true;
    loader_.join();
    catalog_->stop();
}

RecognitionAnswer TargetService::recognise(const std::string& app, const MultipartForm& form,
                                           const std::string& base) const {
    if (!ready_)
        return {503, {{"error", "recognition targets are still loading"}}};
    const auto targets = catalog_->targets(app);
    if (!targets)
        return {404, {{"error", "no recognition targets for this application"}}};
    auto query = readRecognitionQuery(form);
    if (const auto* error = std::get_if<QueryError>(&query))
        return {error->status, {{"error", error->message}}};
    const auto& q = std::get<RecognitionQuery>(query);
    const auto found = recognizer_->recognise(*targets, q.picture, q.intrinsics);
    if (!found)
        return {200, {{"status", "none"}}};
    const StoredTarget& t = found->target;
    nlohmann::ordered_json homography = nlohmann::ordered_json::array();
    for (const double v : found->detection.homography)
        homography.push_back(v);
    return {200,
            {{"status", "found"},
             {"uniqueTargetId", t.id},
             {"targetName", t.name},
             {"metaData", t.metadata},
             {"trackingRating", 5},
             {"inliers", found->detection.inliers()},
             {"homography", homography},
             {"target",
              {{"width", t.width},
               {"height", t.height},
               {"referenceWidth", t.referenceWidth},
               {"referenceHeight", t.referenceHeight},
               {"featuresHash", hex(t.featuresHash)},
               {"features", base + "/recognition/" + app + "/features/" + t.id}}}}};
}

std::optional<std::filesystem::path> TargetService::featuresFile(const std::string& app,
                                                                 const std::string& id) const {
    const auto targets = catalog_->targets(app);
    const StoredTarget* t = targets ? targets->find(id) : nullptr;
    if (!t)
        return std::nullopt;
    return store_->featuresFile(t->featuresHash);
}

}  // namespace korvel::server
