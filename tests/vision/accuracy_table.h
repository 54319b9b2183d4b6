#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/vision/synthetic_camera.h"
#include "platform/vision/target_database.h"
#include "platform/vision/vision_pipeline.h"

namespace korvel::testing {

// Printed size of every generated poster: 20 x 15 cm.
inline constexpr double kPosterWidth = 0.2;

// Target id of the generated poster drawn from `seed`.
std::string posterId(std::uint64_t seed);
// A database of `count` generated posters, seeds `firstSeed`, `firstSeed + 1`, ...
std::shared_ptr<TargetDatabase> posterDatabase(int count, std::uint64_t firstSeed = 1);

// A synthetic camera of `width` x `height` pixels (50 degrees vertical field of view) over the
// poster drawn from `posterSeed`, following `keyframes`.
SyntheticScript posterScript(std::uint64_t posterSeed, int width, int height,
                             std::vector<SyntheticKeyframe> keyframes);

// A pipeline that knows the synthetic camera's exact intrinsics.
std::unique_ptr<VisionPipeline> pipelineFor(std::shared_ptr<const TargetDatabase> database,
                                            const SyntheticCamera& camera,
                                            VisionPipeline::Settings settings = {});

// One sequence of the accuracy table: a camera path over a poster of the database, from `from`
// to `to` in one second.
struct AccuracyCase {
    std::string name;
    std::uint64_t posterSeed = 1;
    bool moderate = true;  // held to the recognition-rate bar; hard cases are only reported
    SyntheticKeyframe from;
    SyntheticKeyframe to;
};

struct AccuracyRow {
    AccuracyCase sequence;
    int frames = 0;
    int recognised = 0;      // pictures in which a lone search finds the poster
    int wrong = 0;           // pictures in which it finds another target
    int framesToFirst = -1;  // pictures a fresh session needs to report it; -1: never
    int posesMeasured = 0;   // pictures in which the session tracked it
    // Error of the marker's pose in the camera frame, unsmoothed, over the tracked pictures.
    double translationError = 0.0;  // mean, % of the marker width
    double maxTranslationError = 0.0;
    double rotationError = 0.0;  // mean, degrees
    double maxRotationError = 0.0;

    double rate() const { return frames > 0 ? static_cast<double>(recognised) / frames : 0.0; }
};

// Several posters, distances, angles up to 60 degrees, blur, noise, partial occlusion up to
// 30 % and lighting changes.
std::vector<AccuracyCase> accuracyCases();

// The camera of a sequence: its first `frames` pictures, `width` x `height`.
SyntheticCamera caseCamera(const AccuracyCase& sequence, int width, int height, int frames);

AccuracyRow measureCase(std::shared_ptr<const TargetDatabase> database,
                        const AccuracyCase& sequence, int width, int height, int frames);

// Pose spread on a still camera with sensor noise, raw and smoothed.
struct Jitter {
    double rawPosition = 0.0;  // standard deviation, % of the marker width
    double smoothPosition = 0.0;
    double rawRotation = 0.0;  // standard deviation of the angle from the mean, degrees
    double smoothRotation = 0.0;
};
Jitter measureJitter(std::shared_ptr<const TargetDatabase> database, int width, int height,
                     int frames);

// Picture `i` of a series without any target: plain textures (even `i`) and synthetic scenes
// whose poster is absent (odd `i`), so that the background texture, blur and noise of the
// camera are those of the real sequences.
CameraImage nonTargetPicture(int i, int width, int height);

// Search results (each one a false recognition) on pictures of unrelated textures: plain
// textures and scenes without any poster.
int falseRecognitions(std::shared_ptr<const TargetDatabase> database, int width, int height,
                      int frames);

// Pictures between the poster leaving the scene and the lost notification; -1: never lost.
int lostDelayFrames(std::shared_ptr<const TargetDatabase> database, int width, int height);

struct AccuracySummary {
    std::vector<AccuracyRow> rows;
    Jitter jitter;
    int nonTargetFrames = 0;
    int falseRecognitions = 0;
    int lostDelay = -1;
    double fps = 30.0;
    bool sessionMeasured = false;  // jitter, false recognitions and lost delay filled in

    double moderateRate() const;
};
AccuracySummary measureAccuracy(std::shared_ptr<const TargetDatabase> database, int width,
                                int height, int framesPerCase, int nonTargetFrames);
std::string formatAccuracy(const AccuracySummary& summary);

}  // namespace korvel::testing
