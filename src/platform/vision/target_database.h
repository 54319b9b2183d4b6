#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/vision/vision_types.h"

namespace korvel {

// One entry of "targets.json".
struct TargetRecord {
    std::string id;       // unique target id, handed to the system on recognition
    std::string name;     // shown in logs
    std::string picture;  // file name, relative to the folder of "targets.json"
    double width = 0.0;   // printed size in metres
    double height = 0.0;
};

// A target ready for matching: its record, the size of its reference picture (the picture
// scaled to `kReferenceSide` on its longer side) and its features in reference pixels.
struct Target {
    TargetRecord record;
    int referenceWidth = 0;
    int referenceHeight = 0;
    FeatureSet features;
    // The picture at `TargetDatabase::kAlignmentSide` on its longer side, which tracking aligns
    // with the camera picture; empty for a target prepared elsewhere without it.
    GrayImage picture;
};

// The targets of a folder holding "targets.json" (or a content folder holding
// "targets/targets.json"): {"targets":[{"id","name","picture","width","height"}]}.
// Entries that cannot be used (missing or corrupt picture, duplicate id, bad size, a picture
// too narrow or too plain to be recognised) are left out with an error in `errors()`; the
// others stay usable.
class TargetDatabase {
  public:
    static constexpr int kReferenceSide = 640;
    static constexpr int kAlignmentSide = 160;

    TargetDatabase() = default;
    static TargetDatabase load(const std::filesystem::path& folder);
    // Adds one target from an 8-bit luminance picture (any size); false with an error logged
    // when the picture or the sizes are unusable.
    bool add(TargetRecord record, const GrayImage& picture);
    // Adds a target whose features were extracted elsewhere (by a recognition server); it
    // replaces a target of the same id.
    void addPrepared(Target target);

    const std::vector<Target>& targets() const { return targets_; }
    const std::vector<std::string>& errors() const { return errors_; }
    bool empty() const { return targets_.empty(); }
    const Target* find(const std::string& id) const;
    int indexOf(const std::string& id) const;
    // Features of a picture as the database keeps them: two pyramids, from the reference size
    // and from half of it, so that small and far targets are matched too.
    static FeatureSet extractTargetFeatures(const GrayImage& reference);
    // Scales a picture to the reference size.
    static GrayImage referencePicture(const GrayImage& picture);
    // Scales a reference picture down to the size tracking aligns.
    static GrayImage alignmentPicture(const GrayImage& reference);

  private:
    void addError(std::string message);
    // False with an error for sizes no target can be made from.
    bool usable(const TargetRecord& record, int width, int height);
    bool loadEntry(const TargetRecord& record, const std::filesystem::path& folder,
                   const class FeatureCache& cache);

    std::vector<Target> targets_;
    std::vector<std::string> errors_;
};

}  // namespace korvel
