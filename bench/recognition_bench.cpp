// Server-side recognition at 1,000 and 10,000 targets (100,000 with KORVEL_BENCH_SCALE=1, of
// which 90,000 are synthetic: perturbed copies of the real targets' strongest features), against
// matching the same pictures with their true target alone; the restart load time and index
// memory per target; the index kinds compared; queries a second of 8 clients of a real
// korvel-server. Posters come from the target set generator; their features are cached in the
// build folder, so only the first run extracts them. Run on two cores: taskset -c 0,1.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <atomic>
#include <map>
#include <memory>
#include <random>
#include <thread>

#include <opencv2/core.hpp>
#include <opencv2/flann.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/vision/feature_extractor.h"
#include "platform/vision/procedural_texture.h"
#include "platform/vision/synthetic_camera.h"
#include "platform/vision/target_matcher.h"
#include "server/camera_picture.h"
#include "server/http_exchange.h"
#include "server/server_harness.h"
#include "server/target_set.h"
#include "targets/recognition_query.h"
#include "targets/target_catalog.h"
#include "targets/target_recognizer.h"
#include "vision/accuracy_table.h"

namespace {

using namespace korvel;
using namespace korvel::server;
using namespace korvel::server::testing;
namespace fs = std::filesystem;

const fs::path kCache = fs::path(KORVEL_BENCH_BUILD_DIR) / "bench-cache" / "recognition";
constexpr int kRealTargets = 10000;
constexpr int kPictures = 24;

// Bytes the allocator holds for the program, in its heap and in blocks of their own.
double allocatedBytes() {
    const auto info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

struct Picture {
    std::uint64_t seed;
    RecognitionQuery query;
    CameraPicture encoded;
};

// Pictures of the first targets, at distances and tilts of everyday use.
const std::vector<Picture>& pictures() {
    static const std::vector<Picture> all = [] {
        std::vector<Picture> out;
        for (int i = 0; i < kPictures; ++i) {
            const std::uint64_t seed = 1 + static_cast<std::uint64_t>(i) * 37 % 1000;
            SyntheticKeyframe k;
            k.distance = 1.4 + 0.05 * (i % 6);
            k.pitch = 5.0 * (i % 9);
            k.yaw = 15.0 * (i % 5) - 30.0;
            Picture p{seed, {}, posterImagePicture(TargetSet::poster(seed), TargetSet::kWidth, k)};
            MultipartForm form;
            form.parts.push_back({"picture", "c.jpg", "image/jpeg", p.encoded.jpeg});
            form.parts.push_back({"intrinsics", std::nullopt, "", p.encoded.intrinsics});
            p.query = std::get<RecognitionQuery>(readRecognitionQuery(form));
            out.push_back(std::move(p));
        }
        return out;
    }();
    return all;
}

// A copy of a target's features with a fifth of the bits flipped, at moved places: a distinct
// synthetic target that resembles real ones, as a large catalogue of similar posters does.
FeatureSet perturbed(const FeatureSet& real, std::mt19937_64& random) {
    FeatureSet out;
    const std::size_t keep =
        std::min<std::size_t>(real.size(), RecognitionIndex::kFeaturesPerTarget);
    std::uniform_real_distribution<float> place(0.0f, 640.0f);
    std::bernoulli_distribution flip(0.2);
    for (std::size_t i = 0; i < keep; ++i) {
        Keypoint k = real.keypoints[i];
        k.x = place(random);
        k.y = place(random) * 0.75f;
        out.keypoints.push_back(k);
        for (int b = 0; b < FeatureSet::kDescriptorBytes; ++b) {
            std::uint8_t byte = real.descriptor(i)[b];
            for (int bit = 0; bit < 8; ++bit) {
                if (flip(random))
                    byte ^= static_cast<std::uint8_t>(1u << bit);
            }
            out.descriptors.push_back(byte);
        }
    }
    return out;
}

struct Tier {
    std::unique_ptr<TargetStore> store;
    std::shared_ptr<const AppTargets> targets;
    double loadMs = 0.0;
    double bytesPerTarget = 0.0;
};

Tier& tier(int count) {
    static std::map<int, Tier> tiers;
    auto [it, fresh] = tiers.try_emplace(count);
    Tier& t = it->second;
    if (!fresh)
        return t;
    const fs::path data = kCache / ("data-" + std::to_string(count));
    t.store = std::make_unique<TargetStore>(data);
    if (static_cast<int>(t.store->list("bench").size()) < count) {
        const TargetSet set(kCache / "features");
        const int real = std::min(count, kRealTargets);
        set.fill(*t.store, "bench", 1, real, 3);
        std::mt19937_64 random(count);
        for (int i = real; i < count; ++i) {
            const FeatureSet base = set.features(1 + static_cast<std::uint64_t>(i % real));
            t.store->addWithFeatures(
                {"bench", "s" + std::to_string(i), "", "", TargetSet::kWidth, TargetSet::kHeight},
                640, 480, perturbed(base, random));
        }
    }
    // The first catalog builds and saves the index; the second is a restart.
    TargetCatalog(*t.store).refresh();
    const double before = allocatedBytes();
    const auto began = std::chrono::steady_clock::now();
    auto catalog = std::make_unique<TargetCatalog>(*t.store);
    catalog->refresh();
    t.loadMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
    t.targets = catalog->targets("bench");
    t.bytesPerTarget = (allocatedBytes() - before) / count;
    return t;
}

void BM_ServerQuery(benchmark::State& state) {
    const Tier& t = tier(static_cast<int>(state.range(0)));
    const TargetRecognizer recognizer(*t.store);
    int right = 0;
    int wrong = 0;
    std::size_t i = 0;
    for (auto _ : state) {
        const Picture& p = pictures()[i++ % pictures().size()];
        const auto found = recognizer.recognise(*t.targets, p.query.picture, p.query.intrinsics);
        if (found)
            (found->target.id == TargetSet::id(p.seed) ? right : wrong)++;
    }
    state.counters["recognised"] = static_cast<double>(right) / static_cast<double>(i);
    state.counters["wrong"] = wrong;
    state.counters["restart_load_ms"] = t.loadMs;
    state.counters["index_bytes_per_target"] = t.bytesPerTarget;
}

// The baseline: the same pictures matched with their true target alone.
void BM_TrueTargetAlone(benchmark::State& state) {
    const TargetSet set(kCache / "features");
    std::vector<Target> targets;
    for (const Picture& p : pictures()) {
        Target target;
        target.record = {TargetSet::id(p.seed), "", {}, TargetSet::kWidth, TargetSet::kHeight};
        target.referenceWidth = 640;
        target.referenceHeight = 480;
        target.features = set.features(p.seed);
        targets.push_back(std::move(target));
    }
    const TargetMatcher matcher;
    int right = 0;
    std::size_t i = 0;
    for (auto _ : state) {
        const std::size_t n = i++ % pictures().size();
        const GrayImage& picture = pictures()[n].query.picture;
        const FeatureSet frame = FeatureExtractor({1000, 12}).extract(picture);
        right += matcher.match(frame, picture.width, picture.height, targets[n], 0).has_value();
    }
    state.counters["recognised"] = static_cast<double>(right) / static_cast<double>(i);
}

// The inverted-file index against FLANN's hierarchical clustering trees (2 trees, branching 16,
// 256 checks) over the same strongest features of 10,000 targets: search time and how often the
// true target wins the vote. OpenCV's LSH, measured before on the same features, took minutes
// a query: ORB's correlated bits fill a few of its buckets with most of the descriptors.
void BM_IndexKind(benchmark::State& state) {
    const bool flann = state.range(0) == 1;
    const Tier& t = tier(10000);
    cv::Mat descriptors;
    std::vector<int> owner;
    if (flann) {
        for (int slot = 0; slot < static_cast<int>(t.targets->targets.size()); ++slot) {
            const auto stored =
                t.store->features(t.targets->targets[static_cast<std::size_t>(slot)].featuresHash);
            if (!stored)
                continue;
            const FeatureSet& f = *stored;
            const int keep =
                std::min<int>(static_cast<int>(f.size()), RecognitionIndex::kFeaturesPerTarget);
            descriptors.push_back(
                cv::Mat(keep, 32, CV_8U, const_cast<std::uint8_t*>(f.descriptors.data())).clone());
            owner.insert(owner.end(), static_cast<std::size_t>(keep), slot);
        }
    }
    std::unique_ptr<cv::flann::Index> index;
    if (flann)
        index = std::make_unique<cv::flann::Index>(
            descriptors,
            cv::flann::HierarchicalClusteringIndexParams(16, cvflann::FLANN_CENTERS_RANDOM, 2, 64),
            cvflann::FLANN_DIST_HAMMING);
    std::vector<FeatureSet> frames;
    for (const Picture& p : pictures())
        frames.push_back(FeatureExtractor({1000, 12}).extract(p.query.picture));
    int right = 0;
    std::size_t i = 0;
    for (auto _ : state) {
        const std::size_t n = i++ % frames.size();
        const std::string truth = TargetSet::id(pictures()[n].seed);
        std::string winner;
        if (!flann) {
            const auto c = t.targets->index->candidates(frames[n], 8, 4);
            if (!c.empty())
                winner = t.targets->targets[static_cast<std::size_t>(c.front().target)].id;
        } else {
            const cv::Mat query(static_cast<int>(frames[n].size()), 32, CV_8U,
                                frames[n].descriptors.data());
            cv::Mat indices;
            cv::Mat distances;
            index->knnSearch(query, indices, distances, 2, cv::flann::SearchParams(256));
            // The same vote as the inverted file's: near enough, clearly nearer than the nearest
            // feature of another target, and a target named only with 8 votes at least.
            const auto distance = [&](int r, int c) {
                return distances.type() == CV_32S ? distances.at<int>(r, c)
                                                  : static_cast<int>(distances.at<float>(r, c));
            };
            const auto rows = static_cast<int>(owner.size());
            std::map<int, int> votes;
            for (int r = 0; r < indices.rows; ++r) {
                const int best = indices.at<int>(r, 0);
                const int second = indices.at<int>(r, 1);
                if (best < 0 || best >= rows || distance(r, 0) > 64)
                    continue;
                const int slot = owner[static_cast<std::size_t>(best)];
                const bool distinct = second >= 0 && second < rows && distance(r, 1) > 0 &&
                                      owner[static_cast<std::size_t>(second)] != slot;
                if (distinct && distance(r, 0) >= 0.8f * static_cast<float>(distance(r, 1)))
                    continue;
                ++votes[slot];
            }
            int most = 0;
            for (const auto& [slot, v] : votes) {
                if (v > most && v >= 8) {
                    most = v;
                    winner = t.targets->targets[static_cast<std::size_t>(slot)].id;
                }
            }
        }
        right += winner == truth;
    }
    state.SetLabel(flann ? "FLANN hierarchical clustering" : "inverted file");
    state.counters["true_target_first"] = static_cast<double>(right) / static_cast<double>(i);
}

// Queries a second of 8 clients, each with its own connection, against a real korvel-server
// holding 10,000 targets.
void BM_ServerQueriesPerSecond(benchmark::State& state) {
    tier(10000);
    TempDir content;
    fs::create_directories(content / "apps");
    writeFile(content / "apps" / "bench.json", R"({"application_info": {}})");
    ServerProcess server(content.path(), content / "server.db",
                         {"--data", (kCache / "data-10000").string()});
    const std::string url = server.url("recognition/bench");
    {
        HttpExchange probe;
        const auto& p = pictures().front().encoded;
        while (probe
                   .postForm(url, {{"picture", p.jpeg, "c.jpg", "image/jpeg"},
                                   {"intrinsics", p.intrinsics, {}, {}}})
                   .status == 503) {
            std::this_thread::yield();
        }
    }
    constexpr int kClients = 8;
    constexpr int kEach = 6;
    for (auto _ : state) {
        std::atomic<int> failed{0};
        std::vector<std::thread> clients;
        for (int c = 0; c < kClients; ++c) {
            clients.emplace_back([&, c] {
                HttpExchange http;
                for (int q = 0; q < kEach; ++q) {
                    const auto& p =
                        pictures()[static_cast<std::size_t>(c * kEach + q) % pictures().size()]
                            .encoded;
                    if (http.postForm(url, {{"picture", p.jpeg, "c.jpg", "image/jpeg"},
                                            {"intrinsics", p.intrinsics, {}, {}}})
                            .status != 200) {
                        ++failed;
                    }
                }
            });
        }
        for (auto& t : clients)
            t.join();
        if (failed > 0)
            state.SkipWithError("a query failed");
    }
    state.SetItemsProcessed(state.iterations() * kClients * kEach);
}

// A real korvel-server on the data folder of `count` targets, answering once they are loaded.
class ServedTargets {
  public:
    explicit ServedTargets(int count) {
        fs::create_directories(content_ / "apps");
        writeFile(content_ / "apps" / "bench.json", R"({"application_info": {}})");
        server_ = std::make_unique<ServerProcess>(
            content_.path(), content_ / "server.db",
            std::vector<std::string>{"--data",
                                     (kCache / ("data-" + std::to_string(count))).string()});
    }

    // The id the server recognises in `picture`, "" for none; -1 in `status` on a failure.
    std::string recognise(HttpExchange& http, const CameraPicture& picture, int& status) const {
        const std::vector<FormField> form{{"picture", picture.jpeg, "c.jpg", "image/jpeg"},
                                          {"intrinsics", picture.intrinsics, {}, {}}};
        HttpAnswer answer = http.postForm(server_->url("recognition/bench"), form);
        while (answer.status == 503) {
            std::this_thread::yield();
            answer = http.postForm(server_->url("recognition/bench"), form);
        }
        status = answer.status;
        return answer.json().value("uniqueTargetId", std::string());
    }

  private:
    TempDir content_;
    std::unique_ptr<ServerProcess> server_;
};

// The accuracy table's sequences (tilts up to 60 degrees, five printed widths, blur, noise,
// lighting, partial views) over its five posters, among the 10,000 targets, recognised
// through a real korvel-server's route and by the device's own recognition of those five
// posters alone; then 3,000 pictures without a target, which the server must never recognise.
void BM_AccuracyThroughRoute(benchmark::State& state) {
    constexpr int kFramesPerCase = 10;
    constexpr int kNonTargetPictures = 3000;
    Tier& t = tier(10000);
    // The generator's even posters are the table's own: those are in the set already.
    const auto samePoster = [](const std::string& id, std::uint64_t seed) {
        return id == korvel::testing::posterId(seed) ||
               (seed % 2 == 0 && id == TargetSet::id(seed));
    };
    for (std::uint64_t seed = 1; seed <= 5; ++seed) {
        const std::string id = korvel::testing::posterId(seed);
        if (seed % 2 == 0)
            t.store->remove("bench", id);
        if (seed % 2 == 0 || t.store->contains("bench", id))
            continue;
        CameraImage poster = proceduralTexture(640, 480, seed);
        const cv::Mat rgb(poster.height, poster.width, CV_8UC3, poster.pixels.data());
        cv::Mat bgr;
        cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
        std::vector<std::uint8_t> png;
        cv::imencode(".png", bgr, png);
        const std::string error = t.store->add({"bench", id, id, "", korvel::testing::kPosterWidth,
                                                korvel::testing::kPosterWidth * 0.75},
                                               png);
        if (!error.empty())
            state.SkipWithError(error.c_str());
    }
    const ServedTargets served(10000);
    const auto local = korvel::testing::posterDatabase(5);
    HttpExchange http;
    int pictures = 0, localRight = 0, localWrong = 0, serverRight = 0, serverWrong = 0;
    int failures = 0, falseRecognitions = 0, serverBackground = 0;
    for (auto _ : state) {
        for (const auto& sequence : korvel::testing::accuracyCases()) {
            SyntheticCamera camera =
                korvel::testing::caseCamera(sequence, 640, 480, kFramesPerCase);
            const auto session = korvel::testing::pipelineFor(local, camera);
            CameraImage frame;
            double time = 0.0;
            std::string error;
            while (camera.read(frame, time, error) == CameraSource::Status::Frame) {
                ++pictures;
                const auto hit = session->search(frame);
                if (hit)
                    (hit->targetId == korvel::testing::posterId(sequence.posterSeed)
                         ? localRight
                         : localWrong)++;
                int status = 0;
                const std::string found =
                    served.recognise(http, cameraPicture(frame, *camera.intrinsics()), status);
                failures += status != 200;
                // The synthetic scene's background is a generated texture too, and some of those
                // are targets of the set: naming it is naming a target in view.
                const std::string background = TargetSet::id(camera.script().seed + 7919);
                if (found == background)
                    ++serverBackground;
                else if (!found.empty())
                    (samePoster(found, sequence.posterSeed) ? serverRight : serverWrong)++;
            }
        }
        const auto k = CameraIntrinsics::fromVerticalFov(640, 480, 50.0);
        for (int i = 0; i < kNonTargetPictures; ++i) {
            int status = 0;
            const std::string found = served.recognise(
                http, cameraPicture(korvel::testing::nonTargetPicture(i, 640, 480), k), status);
            failures += status != 200;
            falseRecognitions += !found.empty();
        }
    }
    if (failures > 0)
        state.SkipWithError("a query failed");
    state.counters["table_pictures"] = pictures;
    state.counters["local_recognised"] = static_cast<double>(localRight) / pictures;
    state.counters["server_recognised"] = static_cast<double>(serverRight) / pictures;
    state.counters["local_wrong"] = localWrong;
    state.counters["server_wrong"] = serverWrong;
    state.counters["server_background_target"] = serverBackground;
    state.counters["non_target_pictures"] = kNonTargetPictures;
    state.counters["false_recognitions"] = falseRecognitions;
}

bool scale() {
    const char* value = std::getenv("KORVEL_BENCH_SCALE");
    return value != nullptr && std::string(value) == "1";
}

}  // namespace

BENCHMARK(BM_TrueTargetAlone)->Unit(benchmark::kMillisecond);
// Two passes over the pictures, so that the recognised share counts each of them.
BENCHMARK(BM_ServerQuery)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(2 * kPictures)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexKind)->Arg(0)->Arg(1)->Iterations(kPictures)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AccuracyThroughRoute)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_ServerQueriesPerSecond)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

int main(int argc, char** argv) {
    setenv("KORVEL_BUILD_DIR", KORVEL_BENCH_BUILD_DIR, 0);
    cv::setNumThreads(2);
    if (scale())
        benchmark::RegisterBenchmark("BM_ServerQuery", BM_ServerQuery)
            ->Arg(100000)
            ->Iterations(2 * kPictures)
            ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
