/*
 * Measures how well the vision pipeline recognises and follows posters in synthetic camera
 * pictures, and prints the results as a table. measureAccuracy runs every sequence of
 * accuracyCases through measureCase, then measures jitter, false recognitions and the delay before
 * a loss is reported; formatAccuracy turns the summary into text. The pictures come from
 * posterScript, which draws a poster from a seed, and the database passed in has to hold posters
 * of the same seeds, as posterDatabase makes them. The true camera pose of each picture is known,
 * so pose errors are taken against it.
 */
#include "vision/accuracy_table.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "platform/vision/gray_conversion.h"
#include "platform/vision/pose_conversion.h"
#include "platform/vision/procedural_texture.h"

namespace korvel::testing {

namespace {

// Pictures are numbered from 0 at this rate, so the last of n is at (n - 1) / 30 s: 40 pictures
// end at 1.3 s.
constexpr double kFps = 30.0;
constexpr double kPi = 3.14159265358979323846;
// Textures of the non-target pictures are drawn far from the posters' seeds.
constexpr std::uint64_t kUnrelatedSeeds = 100000;

// The distance is in marker widths and the angles are in degrees. The time is left alone, and
// callers set it where it matters.
SyntheticKeyframe keyframe(double distance, double yaw, double pitch, double roll = 0.0) {
    SyntheticKeyframe k;
    k.distance = distance;
    k.yaw = yaw;
    k.pitch = pitch;
    k.roll = roll;
    return k;
}

// Sample deviation, divided by n - 1, hence the early 0 for fewer than two values. For {1, 3} the
// mean is 2, the squares add up to 2, and the result is 1.41.
double standardDeviation(const std::vector<double>& values) {
    if (values.size() < 2)
        return 0.0;
    double mean = 0.0;
    for (double v : values)
        mean += v;
    mean /= static_cast<double>(values.size());
    double sum = 0.0;
    for (double v : values)
        sum += (v - mean) * (v - mean);
    return std::sqrt(sum / static_cast<double>(values.size() - 1));
}

// Spread of positions (% of the marker width) and of rotations around their mean (degrees).
void spread(const std::vector<Pose>& poses, double& position, double& rotation) {
    std::vector<double> xs, ys, zs;
    for (const Pose& p : poses) {
        xs.push_back(p.position.x / kTargetWorldWidth * 100.0);
        ys.push_back(p.position.y / kTargetWorldWidth * 100.0);
        zs.push_back(p.position.z / kTargetWorldWidth * 100.0);
    }
    const double sx = standardDeviation(xs), sy = standardDeviation(ys), sz = standardDeviation(zs);
    // The three axes are combined as the length of a vector: deviations of 0.3, 0.4 and 0 give
    // 0.5.
    position = std::sqrt(sx * sx + sy * sy + sz * sz);
    // Has to come before the mean turn is computed, as front() needs at least one pose.
    if (poses.empty()) {
        rotation = 0.0;
        return;
    }
    // In double: the float angle of two turns a few hundredths of a degree apart is rounded
    // to zero, as its cosine is then within a float step of 1.
    using Turn = std::array<double, 4>;
    auto turn = [](const Quaternion& q) { return Turn{q.x, q.y, q.z, q.w}; };
    auto dot = [](const Turn& a, const Turn& b) {
        return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    };
    // The mean of turns this close is their normalised sum, each taken on the first's side.
    const Turn first = turn(poses.front().rotation);
    Turn mean{};
    for (const Pose& p : poses) {
        const Turn q = turn(p.rotation);
        // q and -q describe the same turn, and adding them as they come could cancel the sum. If
        // the first is (0, 0, 0, 1) and q is (0, 0, 0, -1), the dot product is -1 and q is added
        // with its sign flipped.
        const double side = dot(q, first) < 0.0 ? -1.0 : 1.0;
        for (std::size_t i = 0; i < 4; ++i)
            mean[i] += side * q[i];
    }
    const double norm = std::sqrt(dot(mean, mean));
    for (double& c : mean)
        c /= norm;
    double sum = 0.0;
    for (const Pose& p : poses) {
        const Turn q = turn(p.rotation);
        // Angle of the turn from the mean to q: twice the angle between them as unit vectors,
        // from their difference, which keeps its precision where the dot product is near 1.
        const double side = dot(q, mean) < 0.0 ? -1.0 : 1.0;
        double d2 = 0.0;
        for (std::size_t i = 0; i < 4; ++i)
            d2 += (side * q[i] - mean[i]) * (side * q[i] - mean[i]);
        // Unit vectors at an angle f differ by a length of 2 sin(f / 2), and the turn is 2 f,
        // hence 4 asin(length / 2). A turn of 1 degree gives a length of 0.00873, half of it is
        // 0.00436, its arcsine is 0.25 degrees, and four times that is 1 again. The minimum keeps
        // rounding from leaving the range of asin.
        const double a = 4.0 * std::asin(std::min(1.0, std::sqrt(d2) * 0.5)) * 180.0 / kPi;
        sum += a * a;
    }
    // Again divided by n - 1, with the mean turn as the centre; a single pose has no spread.
    rotation = poses.size() > 1 ? std::sqrt(sum / static_cast<double>(poses.size() - 1)) : 0.0;
}

}  // namespace

// The one place where a seed becomes an id: the database stores it and the measurements compare
// against it, so both must go through here.
std::string posterId(std::uint64_t seed) {
    return "poster-" + std::to_string(seed);
}

// The seeds are consecutive: 5 posters from seed 1 are poster-1 to poster-5, which covers the
// seeds used by accuracyCases.
std::shared_ptr<TargetDatabase> posterDatabase(int count, std::uint64_t firstSeed) {
    auto database = std::make_shared<TargetDatabase>();
    for (int i = 0; i < count; ++i) {
        const std::uint64_t seed = firstSeed + static_cast<std::uint64_t>(i);
        std::string error;
        // The size and seed must match those in posterScript, or the camera would show another
        // picture than the one stored. The 640 x 480 shape also agrees with the height of 0.75
        // widths given below.
        const GrayImage gray = toGray(proceduralTexture(640, 480, seed), 0, error);
        database->add({posterId(seed),
                       "Affiche " + std::to_string(seed),
                       {},
                       kPosterWidth,
                       kPosterWidth * 0.75},
                      gray);
    }
    return database;
}

SyntheticScript posterScript(std::uint64_t posterSeed, int width, int height,
                             std::vector<SyntheticKeyframe> keyframes) {
    SyntheticScript script;
    script.poster = proceduralTexture(640, 480, posterSeed);
    script.markerWidth = kPosterWidth;
    script.width = width;
    script.height = height;
    script.fov = 50.0;
    script.fps = kFps;
    // Derived from the poster's seed, so a sequence gets the same value in every run: poster 3
    // gives 98.
    script.seed = posterSeed * 31 + 5;
    script.keyframes = std::move(keyframes);
    return script;
}

std::unique_ptr<VisionPipeline> pipelineFor(std::shared_ptr<const TargetDatabase> database,
                                            const SyntheticCamera& camera,
                                            VisionPipeline::Settings settings) {
    auto pipeline = std::make_unique<VisionPipeline>(std::move(database), settings);
    // The pipeline is given the intrinsics of the camera that renders the pictures; with others,
    // the measured poses would not be comparable with the true ones.
    pipeline->setIntrinsics(camera.intrinsics());
    return pipeline;
}

// Each case is a path between two views of one poster. The flag after the poster's seed marks the
// moderate cases, which count in moderateRate; the hard ones get a row in the table but stay out
// of that rate.
std::vector<AccuracyCase> accuracyCases() {
    std::vector<AccuracyCase> cases;
    auto add = [&](std::string name, std::uint64_t poster, bool moderate, SyntheticKeyframe from,
                   SyntheticKeyframe to) {
        cases.push_back({std::move(name), poster, moderate, from, to});
    };
    // Takes the keyframe by value, so the change is made to a copy and an expression can build a
    // view with extra conditions in place.
    auto with = [](SyntheticKeyframe k, auto change) {
        change(k);
        return k;
    };
    add("facing, 2 widths", 1, true, keyframe(2.0, 0, 0), keyframe(2.2, 10, 5));
    add("facing, 3 widths", 2, true, keyframe(3.0, 0, 0), keyframe(2.8, -10, 5));
    add("close, 1.3 widths", 3, true, keyframe(1.3, 0, 0), keyframe(1.4, 0, 10));
    add("tilt 30", 4, true, keyframe(2.0, 0, 30), keyframe(2.0, 20, 30));
    add("tilt 45, yaw 60", 5, true, keyframe(2.0, 60, 45), keyframe(2.0, 80, 40));
    add("roll 90 to 120", 1, true, keyframe(2.0, 0, 10, 90), keyframe(2.0, 0, 10, 120));
    add("blur 1", 2, true, with(keyframe(2.0, 0, 15), [](auto& k) { k.blur = 1.0; }),
        with(keyframe(2.0, 10, 15), [](auto& k) { k.blur = 1.0; }));
    add("noise 6", 3, true, with(keyframe(2.0, 0, 15), [](auto& k) { k.noise = 6.0; }),
        with(keyframe(2.0, -10, 15), [](auto& k) { k.noise = 6.0; }));
    add("dim light 0.55", 4, true, with(keyframe(2.0, 0, 20), [](auto& k) { k.light = 0.55; }),
        with(keyframe(2.0, 10, 20), [](auto& k) { k.light = 0.55; }));
    // The gradient has opposite signs at the two ends, so the brighter side changes along the
    // path.
    add("light gradient 0.9", 5, true,
        with(keyframe(2.0, 0, 20), [](auto& k) { k.lightGradient = 0.9; }),
        with(keyframe(2.0, 10, 20), [](auto& k) { k.lightGradient = -0.9; }));
    add("occlusion 15 %", 1, true, with(keyframe(2.0, 0, 15), [](auto& k) { k.occlusion = 0.15; }),
        with(keyframe(2.0, 10, 15), [](auto& k) { k.occlusion = 0.15; }));
    add("tilt 60", 2, false, keyframe(2.0, 0, 60), keyframe(2.0, 15, 60));
    add("occlusion 30 %", 3, false, with(keyframe(2.0, 0, 15), [](auto& k) { k.occlusion = 0.3; }),
        with(keyframe(2.0, 10, 15), [](auto& k) { k.occlusion = 0.3; }));
    add("blur 2.5, noise 10", 4, false,
        with(keyframe(2.0, 0, 15),
             [](auto& k) {
                 k.blur = 2.5;
                 k.noise = 10.0;
             }),
        with(keyframe(2.0, 10, 15), [](auto& k) {
            k.blur = 2.5;
            k.noise = 10.0;
        }));
    add("motion blur 8 px", 5, false,
        with(keyframe(2.0, 0, 15), [](auto& k) { k.motionBlur = 8.0; }),
        with(keyframe(2.0, 10, 15), [](auto& k) { k.motionBlur = 8.0; }));
    add("far, 5 widths", 1, false, keyframe(5.0, 0, 10), keyframe(5.0, 10, 20));
    add("tilt 60, occlusion 30 %, dim", 2, false,
        with(keyframe(2.0, 30, 60),
             [](auto& k) {
                 k.occlusion = 0.3;
                 k.light = 0.6;
             }),
        with(keyframe(2.0, 40, 60), [](auto& k) {
            k.occlusion = 0.3;
            k.light = 0.6;
        }));
    return cases;
}

// Works on copies of the two views, so the times set here do not reach the case itself.
SyntheticCamera caseCamera(const AccuracyCase& sequence, int width, int height, int frames) {
    SyntheticKeyframe from = sequence.from;
    SyntheticKeyframe to = sequence.to;
    from.time = 0.0;
    to.time = 1.0;
    SyntheticScript script = posterScript(sequence.posterSeed, width, height, {from, to});
    // The first `frames` pictures of the second-long path.
    script.keyframes.back() = script.at((frames - 1) / kFps);
    return SyntheticCamera(std::move(script));
}

AccuracyRow measureCase(std::shared_ptr<const TargetDatabase> database,
                        const AccuracyCase& sequence, int width, int height, int frames) {
    SyntheticCamera camera = caseCamera(sequence, width, height, frames);
    auto session = pipelineFor(database, camera);
    const std::string id = posterId(sequence.posterSeed);
    AccuracyRow row;
    row.sequence = sequence;
    int measured = 0;
    CameraImage frame;
    double time = 0.0;
    std::string error;
    while (camera.read(frame, time, error) == CameraSource::Status::Frame) {
        ++row.frames;
        // process keeps its state from one picture to the next and yields the tracked pose. The
        // search below is made on every picture, even when the target is already tracked, so the
        // rate tells how often a single picture is recognised.
        const FrameReport report = session->process(frame, time);
        // A negative value means not yet recognised. The picture has been counted already, so a
        // recognition in the very first one gives 1.
        if (row.framesToFirst < 0 && report.recognition && report.recognition->uniqueTargetId == id)
            row.framesToFirst = row.frames;
        if (const auto hit = session->search(frame)) {
            if (hit->targetId == id) {
                ++row.recognised;
            } else {
                ++row.wrong;
            }
        }
        // Pictures without a measured pose, or with another target tracked, count in the rate but
        // not in the pose errors.
        if (!report.measuredPose || report.trackedTarget != id)
            continue;
        // The marker's pose in the camera frame, as the content drawn on it depends on it.
        const Pose truth = camera.cameraPose(camera.lastState());
        const MarkerPose expected = markerPoseFromCamera(truth, kPosterWidth);
        const MarkerPose got = markerPoseFromCamera(*report.measuredPose, kPosterWidth);
        double d2 = 0.0;
        for (int i = 0; i < 3; ++i) {
            const double d = got.translation[static_cast<std::size_t>(i)] -
                             expected.translation[static_cast<std::size_t>(i)];
            d2 += d * d;
        }
        // The length of the offset as a share of the marker width: an offset of a fiftieth of the
        // width is 2 %.
        const double t = std::sqrt(d2) / kPosterWidth * 100.0;
        const double r = rotationErrorDegrees(*report.measuredPose, truth);
        ++measured;
        // The two errors are sums until the loop ends and become means below; the maxima are final
        // as they stand.
        row.translationError += t;
        row.rotationError += r;
        row.maxTranslationError = std::max(row.maxTranslationError, t);
        row.maxRotationError = std::max(row.maxRotationError, r);
    }
    // Without a single measured pose there is nothing to divide by. A posesMeasured of 0 is then
    // what tells a row without data from a perfect one.
    if (measured > 0) {
        row.translationError /= measured;
        row.rotationError /= measured;
    }
    row.posesMeasured = measured;
    return row;
}

Jitter measureJitter(std::shared_ptr<const TargetDatabase> database, int width, int height,
                     int frames) {
    // Both keyframes hold the same view and differ in time alone, so the camera stands still and
    // the image noise is what changes between pictures. The spread of the poses is then the jitter
    // itself.
    SyntheticKeyframe still = keyframe(2.0, 10, 20);
    still.noise = 4.0;
    SyntheticKeyframe end = still;
    end.time = (frames - 1) / kFps;
    SyntheticCamera camera(posterScript(3, width, height, {still, end}));
    auto session = pipelineFor(database, camera);
    std::vector<Pose> raw;
    std::vector<Pose> smooth;
    CameraImage frame;
    double time = 0.0;
    std::string error;
    while (camera.read(frame, time, error) == CameraSource::Status::Frame) {
        const FrameReport report = session->process(frame, time);
        // The filter settles over the first pictures after the target is found.
        if (!report.cameraPose || !report.measuredPose || session->found() == false)
            continue;
        // Both lists take their entry from the same picture, so the raw and the smoothed spread
        // can be compared directly.
        raw.push_back(*report.measuredPose);
        smooth.push_back(*report.cameraPose);
    }
    Jitter j;
    spread(raw, j.rawPosition, j.rawRotation);
    spread(smooth, j.smoothPosition, j.smoothRotation);
    return j;
}

// Even numbers give a full picture of an unrelated texture, odd ones a rendered scene whose poster
// is hidden. Picture 0 is a texture of seed 100000, picture 1 an empty scene of seed 100001.
CameraImage nonTargetPicture(int i, int width, int height) {
    const std::uint64_t seed = kUnrelatedSeeds + static_cast<std::uint64_t>(i);
    if (i % 2 == 0)
        return proceduralTexture(width, height, seed);
    SyntheticKeyframe empty = keyframe(2.0, 0, 20);
    empty.visible = false;
    empty.noise = 3.0;
    SyntheticKeyframe end = empty;
    end.time = 1.0;
    SyntheticScript script = posterScript(1, width, height, {empty, end});
    // Replaces the seed posterScript has set, which depends on the poster alone and would be 36
    // for every one of these scenes.
    script.seed = seed;
    return SyntheticCamera(std::move(script)).render(empty);
}

int falseRecognitions(std::shared_ptr<const TargetDatabase> database, int width, int height,
                      int frames) {
    // Made without intrinsics, as pictures are searched here and no pose is compared.
    VisionPipeline session(database);
    int found = 0;
    for (int i = 0; i < frames; ++i) {
        // No picture holds a poster of the database, so a hit counts as false whatever its id.
        if (session.search(nonTargetPicture(i, width, height)))
            ++found;
    }
    return found;
}

int lostDelayFrames(std::shared_ptr<const TargetDatabase> database, int width, int height) {
    constexpr int kShownFrames = 10;
    constexpr int kHiddenFrames = 15;
    SyntheticKeyframe shown = keyframe(2.0, 5, 20);
    SyntheticKeyframe lastShown = keyframe(2.0, 8, 20);
    // The times place pictures 1 to 10 on the visible part: the tenth is at 9 / 30 s.
    lastShown.time = (kShownFrames - 1) / kFps;
    // Copies the last visible view one picture later, so the poster vanishes without moving and no
    // picture falls between the two keyframes.
    SyntheticKeyframe hidden = lastShown;
    hidden.time = kShownFrames / kFps;
    hidden.visible = false;
    SyntheticKeyframe end = hidden;
    end.time = (kShownFrames + kHiddenFrames - 1) / kFps;
    SyntheticCamera camera(posterScript(4, width, height, {shown, lastShown, hidden, end}));
    auto session = pipelineFor(database, camera);
    CameraImage frame;
    double time = 0.0;
    std::string error;
    int index = 0;
    while (camera.read(frame, time, error) == CameraSource::Status::Frame) {
        const FrameReport report = session->process(frame, time);
        ++index;
        // Counted from the last picture that shows the poster: a loss reported at picture 13
        // returns 3, and 1 is the smallest result.
        if (index > kShownFrames && report.trackingChanged == false)
            return index - kShownFrames;
    }
    // The loss was not reported within the 15 hidden pictures, half a second.
    return -1;
}

// Pools the pictures of the moderate rows and does not average their rates: 10 of 10 in one row
// and 0 of 30 in another give 25 %, not 50 %. Without moderate pictures the result is 0.
double AccuracySummary::moderateRate() const {
    int frames = 0;
    int recognised = 0;
    for (const auto& row : rows) {
        if (!row.sequence.moderate)
            continue;
        frames += row.frames;
        recognised += row.recognised;
    }
    return frames > 0 ? static_cast<double>(recognised) / frames : 0.0;
}

AccuracySummary measureAccuracy(std::shared_ptr<const TargetDatabase> database, int width,
                                int height, int framesPerCase, int nonTargetFrames) {
    AccuracySummary summary;
    for (const auto& sequence : accuracyCases())
        summary.rows.push_back(measureCase(database, sequence, width, height, framesPerCase));
    // Jitter has its own fixed length, whatever framesPerCase is, so its spread rests on up to 40
    // poses.
    summary.jitter = measureJitter(database, width, height, 40);
    summary.nonTargetFrames = nonTargetFrames;
    summary.falseRecognitions = falseRecognitions(database, width, height, nonTargetFrames);
    summary.lostDelay = lostDelayFrames(database, width, height);
    summary.fps = kFps;
    // Tells formatAccuracy that the jitter, false recognition and delay figures are filled in;
    // without it the text ends after the recognition rate.
    summary.sessionMeasured = true;
    return summary;
}

std::string formatAccuracy(const AccuracySummary& s) {
    std::string out;
    // One buffer serves all lines, so each is appended to out before the next is written. snprintf
    // cuts a line that is too long and does not write past the end.
    char line[256];
    std::snprintf(line, sizeof line, "%-30s %5s %6s %5s %6s %12s %12s\n", "sequence", "kind",
                  "rate", "wrong", "first", "transl. %", "rot. deg");
    out += line;
    std::snprintf(line, sizeof line, "%-30s %5s %6s %5s %6s %12s %12s\n", "", "", "", "", "",
                  "mean / max", "mean / max");
    out += line;
    for (const auto& r : s.rows) {
        // The column widths repeat those of the two heading lines above, so a change to one has to
        // be made in all three.
        std::snprintf(line, sizeof line, "%-30s %5s %5.0f%% %5d %6d %5.2f / %5.2f %5.2f / %5.2f\n",
                      r.sequence.name.c_str(), r.sequence.moderate ? "mod." : "hard",
                      r.rate() * 100.0, r.wrong, r.framesToFirst, r.translationError,
                      r.maxTranslationError, r.rotationError, r.maxRotationError);
        out += line;
    }
    std::snprintf(line, sizeof line, "recognition rate on moderate sequences: %.1f %%\n",
                  s.moderateRate() * 100.0);
    out += line;
    if (!s.sessionMeasured)
        return out;
    std::snprintf(line, sizeof line,
                  "jitter on a still camera (std. dev.): position %.3f %% raw, %.3f %% smoothed; "
                  "rotation %.3f deg raw, %.3f deg smoothed\n",
                  s.jitter.rawPosition, s.jitter.smoothPosition, s.jitter.rawRotation,
                  s.jitter.smoothRotation);
    out += line;
    std::snprintf(line, sizeof line, "false recognitions: %d in %d pictures without a target\n",
                  s.falseRecognitions, s.nonTargetFrames);
    out += line;
    // Pictures are turned into time with the summary's own rate: 3 pictures at 30 a second are 100
    // ms.
    std::snprintf(line, sizeof line,
                  "lost reported %d pictures (%.0f ms at %.0f a second) after "
                  "the target left\n",
                  s.lostDelay, s.lostDelay * 1000.0 / s.fps, s.fps);
    out += line;
    return out;
}

}  // namespace korvel::testing
