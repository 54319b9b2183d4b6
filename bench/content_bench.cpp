/*
 * Measures how long MarkerManager::parse takes on a generated JSON description and relates that to
 * a plain ordered_json parse. One helper makes the content of a single layer, a second wraps fifty
 * of them in a poster record and dumps it to a string, and the benchmark parses that string both
 * ways in turn. The string is built once before the loop, so building it is not timed. The manager
 * is a shared singleton, and its marker still holds the last parse when the counters are read.
 */
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "bench_ratio.h"
#include "content/marker_manager.h"
#include "engine/core/log.h"

namespace korvel {
namespace {

using nlohmann::ordered_json;

// The index alone decides the result, so every run parses the same text. For i = 9 the remainder
// is 2, which gives an Audio layer with id "1009". Over fifty layers, remainder 0 comes up eight
// times and each other remainder seven times.
ordered_json layerContent(int i) {
    const std::string id = std::to_string(1000 + i);
    const std::string media = "https://content.example.org/media/" + id;
    ordered_json content = {{"id", id}, {"GUID", "guid-" + id}};
    switch (i % 7) {
        case 0:
            // The double braces matter: a list of pairs that each start with a string becomes an
            // object, while a single {"format", "Image"} would become an array of two strings.
            content["type"] = {{"format", "Image"}};
            content["file"] = {{"source", media + ".png"},
                               {"thumbnail", media + "_thumb.png"},
                               {"low_lod", media + "_low.png"}};
            break;
        case 1:
            content["type"] = {{"format", "VideoMp4"}};
            content["file"] = {{"thumb", media + "_thumb.png"},
                               {"width", "320"},
                               {"height", "240"},
                               {"assets",
                                {{"link", media + ".mp4"},
                                 {"isChromakey", "1"},
                                 {"chroma_color", "#00FF00"},
                                 {"chroma_tolerance", "0.25"},
                                 {"autoplay", "0"},
                                 {"loop", "1"}}}};
            break;
        case 2:
            content["type"] = {{"format", "Audio"}};
            content["file"] = {{"thumb", media + "_thumb.png"},
                               {"assets", {{"link", media + ".mp3"}, {"autoplay", "1"}}}};
            break;
        case 3:
            content["type"] = {{"format", "3D Object"}};
            // ordered_json keeps insertion order, so autoplay stays between the two zip entries in
            // the dumped text.
            content["file"] = {{"thumb", media + "_thumb.png"},
                               {"assets",
                                {{"zip1", {{"link", media + ".fbx"}}},
                                 {"autoplay", "1"},
                                 {"zip2", {{"link", media + ".glb"}}}}}};
            break;
        case 4:
            content["type"] = {{"format", "vcf"}};
            content["file"] = {{"thumb", media + "_thumb.png"}, {"action", media + ".vcf"}};
            break;
        case 5:
            content["type"] = {{"format", "Action"}};
            content["file"] = {{"thumb", media + "_thumb.png"}, {"action", "https://example.org"}};
            break;
        // Reached only for remainder 6, the one case that adds a "game" object beside "type" and
        // "file".
        default:
            content["type"] = {{"format", "Jeu"}};
            content["file"] = {{"source", media + "_gratter.png"}};
            // "gagne" is used twice here: as the value of statut and as the key of the object that
            // describes the prize.
            content["game"] = {{"statut", "gagne"},
                               {"token", "0123456789abcdef"},
                               {"reglement", media + "_reglement.html"},
                               {"optin", "J'accepte de recevoir les offres par e-mail."},
                               {"rejouer", "oui"},
                               {"data_collect",
                                {{"email", "obligatoire"},
                                 {"nom", "obligatoire"},
                                 {"prenom", "obligatoire"},
                                 {"societe", "facultatif"},
                                 {"telephone", "obligatoire"},
                                 {"datenaissance", "obligatoire"},
                                 {"Ville", "obligatoire"}}},
                               {"gagne",
                                {{"id", "cafe"},
                                 {"name", "Un café offert"},
                                 {"reward_msg", "Bravo !"},
                                 {"link_of_reward", "www.example.org/lots/cafe"},
                                 {"source", media + "_gagne.png"},
                                 {"thumb", media + "_gagne_thumb.png"}}}};
            break;
    }
    return content;
}

// A description of 50 layers of every placed type, written as the content server writes it.
std::string fiftyLayerDescription() {
    ordered_json layouts = ordered_json::array();
    for (int i = 0; i < 50; ++i) {
        // For i = 23 this gives the number 24 as id, "6.5" and "33.25" as positions, and
        // "undefined" as rotation, since i is odd. The infos values are all strings, and half of
        // the layers carry a rotation that is not a number.
        layouts.push_back({{"id", i + 1},
                           {"infos",
                            {{"inclinaison", "0"},
                             {"elevation", "0.05"},
                             {"positionX_percent", std::to_string(2 * (i % 10)) + ".5"},
                             {"positionY_percent", std::to_string(10 + i) + ".25"},
                             {"rotation", i % 2 ? "undefined" : "15"},
                             {"width_percent", "18.5"},
                             {"height_percent", "12"}}},
                           {"content", layerContent(i)}});
    }
    // nb_layouts repeats the loop bound by hand, so the two must change together. layouts is moved
    // from here and must not be used afterwards.
    const ordered_json description = {
        {"type", "poster"},
        {"id", "112"},
        {"channel", "demo"},
        {"target_width", 210},
        {"target_height", 297},
        {"target_url", "https://content.example.org/media/posters/p.png"},
        {"target_thumb_url", "https://content.example.org/media/posters/p_thumb.png"},
        {"target_low_lod_url", "https://content.example.org/media/posters/p_low.png"},
        {"data", {{"nb_layouts", 50}, {"layouts", std::move(layouts)}}}};
    // The indent of 2 adds line breaks and spaces that both parsers must read and that the bytes
    // counter includes.
    return description.dump(2);
}

// MarkerManager::parse of the 50-layer description, timed against a bare ordered_json::parse
// of the same text in the same iterations: the ratio is what the lenient reader, the written
// number texts and the record filling cost on top of reading the JSON.
void BM_ParseFiftyLayers(benchmark::State& state) {
    // Messages logged while parsing go to an empty sink, so writing them does not add to the
    // measured time.
    const log::Sink previous = log::setSink([](log::Level, std::string_view) {});
    const std::string text = fiftyLayerDescription();
    MarkerManager& manager = MarkerManager::GetInstance();
    enum { kParse, kBare };
    bench::Turns<2> turns;
    for (auto _ : state) {
        turns.time(kParse, [&] {
            manager.parse(text);
            benchmark::DoNotOptimize(manager.marker.layers.data());
        });
        turns.time(kBare, [&] {
            // The parsed value dies at the end of this lambda, so freeing it counts towards the
            // bare time.
            const ordered_json bare = ordered_json::parse(text);
            benchmark::DoNotOptimize(bare.size());
        });
        // With UseManualTime the library reports only what is passed here, which keeps the bare
        // parse out of the benchmark's own time.
        state.SetIterationTime(turns.last(kParse));
    }
    log::setSink(previous);
    state.counters["layers"] = static_cast<double>(manager.marker.layers.size());
    state.counters["bytes"] = static_cast<double>(text.size());
    state.counters["ratio_to_ordered_json"] = turns.ratio(kParse, kBare);
}
BENCHMARK(BM_ParseFiftyLayers)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace korvel

BENCHMARK_MAIN();
