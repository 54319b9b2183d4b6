/*
 * Checks how MarkerManager turns a content description into a MarkerData record with its
 * MarkerLayer entries, and how it fails. The tests go through the one manager of the process:
 * parse() fills its marker member, and the helpers return references into that member, so a
 * reference must be used before the next parse. Most rules are tables of small descriptions built
 * with describe, layout, oneLayer and game, each paired with the expected fields. Failures are
 * compared by the key path of the JsonError. A parse drops the previous record even when it fails,
 * which keeps the cases independent of each other.
 */
#include "content/marker_manager.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "content/json_error.h"
#include "content/layer_statistics_type.h"
#include "description_fixture.h"
#include "french_locale.h"
#include "support/log_capture.h"

namespace korvel {
namespace {

using testing::describe;
using testing::FrenchLocale;
using testing::kInfos;
using testing::layout;
using testing::LogCapture;
using testing::oneLayer;

// Expected where a key is missing or null. Most texts of a layer start as "", so kAbsent in a
// layer check usually means that the key was looked up and had no value, while "" can mean that it
// was never looked up.
const std::optional<std::string> kAbsent;

// Every case runs under a locale that writes decimals with a comma, where a parser relying on
// the process locale would misread "12.5".
class MarkerManagerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Placed in SetUp because a fatal failure here makes GoogleTest skip the test body, so no
        // case can pass under the wrong locale.
        ASSERT_TRUE(locale.active()) << "fr_FR.UTF-8 is missing: run scripts/install-deps";
    }

    const MarkerData& parse(const std::string& text) {
        // The manager outlives each test, so what is read through the returned reference changes
        // with the next call.
        MarkerManager::GetInstance().parse(text);
        return MarkerManager::GetInstance().marker;
    }

    const MarkerLayer& parseOneLayer(const std::string& content, std::string_view infos = kInfos) {
        const MarkerData& marker = parse(oneLayer(content, infos));
        EXPECT_EQ(marker.layers.size(), 1u);
        // The size check above does not stop the helper, so at() is used: with no layer it throws
        // instead of reading past the end.
        return marker.layers.at(0);
    }

    // The key path of the JsonError that `text` raises, or "(no error)".
    std::string failurePath(const std::string& text) {
        // Catches JsonError alone; another exception type reaches GoogleTest and fails the test.
        // The text "(no error)" cannot be mistaken for the empty path, which stands for a failure
        // of the whole text.
        try {
            MarkerManager::GetInstance().parse(text);
        } catch (const JsonError& error) {
            return error.path();
        }
        return "(no error)";
    }

    // GoogleTest builds a new fixture for each test, so the locale is switched before SetUp and
    // put back when the test ends.
    FrenchLocale locale;
    LogCapture log;
};

TEST_F(MarkerManagerTest, GetInstanceReturnsOneManagerForTheProcess) {
    EXPECT_EQ(&MarkerManager::GetInstance(), &MarkerManager::GetInstance());
}

TEST_F(MarkerManagerTest, FreshRecordsStartEmptyAbsentOrZero) {
    // The texts of a marker start absent, unlike those of a layer, most of which start as empty
    // strings. Code that tests for one of these states must know which record it holds.
    const MarkerData marker;
    EXPECT_EQ(marker.type, kAbsent);
    EXPECT_EQ(marker.id, kAbsent);
    EXPECT_EQ(marker.layerCount, 0);
    EXPECT_TRUE(marker.layers.empty());

    const MarkerLayer layer;
    // A text field added to MarkerLayer is not checked until its address is added to this list.
    for (const auto* text : {&layer.type,
                             &layer.image,
                             &layer.image_lod0,
                             &layer.chromaKeyColor,
                             &layer.zip1,
                             &layer.zip2,
                             &layer.GUID,
                             &layer.bddId,
                             &layer.url,
                             &layer.action,
                             &layer.jeu_imageAGratter,
                             &layer.jeu_reglement,
                             &layer.jeu_optin,
                             &layer.jeu_status,
                             &layer.jeu_id,
                             &layer.jeu_name,
                             &layer.jeu_reward_msg,
                             &layer.jeu_link_of_reward,
                             &layer.jeu_source_gagne,
                             &layer.jeu_thumb,
                             &layer.jeu_token,
                             &layer.jeu_recupMailTirage,
                             &layer.jeu_source_perdu,
                             &layer.jeu_thumb_perdu,
                             &layer.jeu_data_str_extrafield,
                             &layer.son_source})
        EXPECT_EQ(*text, "");
    // The exception among the layer texts: it starts absent, so a layer that never went through
    // the error branch of a game can be told from one with an empty message.
    EXPECT_EQ(layer.jeu_strErreur, kAbsent);
    EXPECT_FALSE(layer.enable);
    EXPECT_EQ(layer.posX, 0.0f);
}

TEST_F(MarkerManagerTest, ReadsTheMarkerFields) {
    const MarkerData& marker = parse(describe(R"({"nb_layouts":0,"layouts":[]})"));
    EXPECT_EQ(marker.type, "poster");
    EXPECT_EQ(marker.id, "101");
    EXPECT_EQ(marker.channel, "demo");
    // Exact comparison is fine here because 210 and 297 are whole numbers that a float holds
    // without rounding.
    EXPECT_EQ(marker.width, 210.0f);
    EXPECT_EQ(marker.height, 297.0f);
    EXPECT_EQ(marker.target_url, "https://cdn/p.png");
    EXPECT_EQ(marker.target_thumb_url, "https://cdn/p_thumb.png");
    EXPECT_EQ(marker.target_low_lod_url, "https://cdn/p_low.png");
    EXPECT_EQ(marker.layerCount, 0);
    EXPECT_FALSE(marker.visible);
}

// A whole description and the check to run on the marker it gives; the name appears in the trace
// when a check fails.
struct RootCase {
    const char* name;
    std::string text;
    std::function<void(const MarkerData&)> check;
};

TEST_F(MarkerManagerTest, RootConversions) {
    const std::vector<RootCase> cases = {
        {"missing keys stay absent or zero", R"({})",
         [](const MarkerData& m) {
             // An empty object is a valid description: missing root keys do not raise an error,
             // and they leave the field absent or 0.
             EXPECT_EQ(m.type, kAbsent);
             EXPECT_EQ(m.id, kAbsent);
             EXPECT_EQ(m.target_url, kAbsent);
             EXPECT_EQ(m.width, 0.0f);
             EXPECT_EQ(m.layerCount, 0);
             EXPECT_TRUE(m.layers.empty());
         }},
        {"null is absent text", R"({"type":null,"id":""})",
         [](const MarkerData& m) {
             // A null and an empty string stay distinct: the first gives no text, the second gives
             // text of length 0.
             EXPECT_EQ(m.type, kAbsent);
             EXPECT_EQ(m.id, "");
         }},
        {"numbers and booleans read as their written text", R"({"id":101.50,"channel":true})",
         [](const MarkerData& m) {
             // The id is text, so 101.50 must keep its last zero; a detour through a number would
             // give 101.5.
             EXPECT_EQ(m.id, "101.50");
             EXPECT_EQ(m.channel, "true");
         }},
        {"sizes from numeric strings", R"({"target_width":"85.5","target_height":" 55 "})",
         [](const MarkerData& m) {
             // The decimal point is understood although the process locale expects a comma, and
             // the blanks around 55 are ignored.
             EXPECT_EQ(m.width, 85.5f);
             EXPECT_EQ(m.height, 55.0f);
         }},
        {"sizes that are not numbers read as 0",
         R"({"target_width":"large","target_height":[1],"data":{"nb_layouts":"none"}})",
         [](const MarkerData& m) {
             // The sizes at the root are lenient: "large" and an array both give 0. The numbers in
             // the "infos" of a layer are strict, and a value that cannot be read there fails the
             // parse.
             EXPECT_EQ(m.width, 0.0f);
             EXPECT_EQ(m.height, 0.0f);
             EXPECT_EQ(m.layerCount, 0);
         }},
        {"no data: a marker without layers", R"({"type":"poster","id":"7"})",
         [](const MarkerData& m) {
             EXPECT_EQ(m.id, "7");
             EXPECT_EQ(m.layerCount, 0);
             EXPECT_TRUE(m.layers.empty());
         }},
        {"nb_layouts shorter than the array reads only the first layouts",
         R"({"data":{"nb_layouts":2,"layouts":[)" + std::string(layout(R"({"id":"a"})")) + "," +
             layout(R"({"id":"b"})") + "," + layout(R"({"id":"c"})") + "]}}",
         [](const MarkerData& m) {
             // Three layouts are present but nb_layouts is 2, so the third is left out. The
             // declared count decides how many are read, not the length of the array.
             ASSERT_EQ(m.layers.size(), 2u);
             EXPECT_EQ(m.layerCount, 2);
             EXPECT_TRUE(m.layers[1].enable);
         }},
        {"nb_layouts as text, truncated",
         R"({"data":{"nb_layouts":"1.9","layouts":[)" + std::string(layout(R"({})")) + "]}}",
         [](const MarkerData& m) {
             // "1.9" is cut to 1. Rounding it to 2 would ask for a second layout, which is not
             // there, and the parse would fail.
             EXPECT_EQ(m.layerCount, 1);
             EXPECT_EQ(m.layers.size(), 1u);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.check(parse(c.text));
    }
}

struct GeometryCase {
    const char* name;
    const char* infos;
    // Positions and sizes are expected as fractions, where 1 stands for 100 percent, and rotation
    // with the opposite sign of the written value.
    float posX, posY, rotation, inclinaison, elevation, width, height;
};

TEST_F(MarkerManagerTest, GeometryConversions) {
    // Percentages are divided by 100, so "12.5" gives 0.125, and a rotation of "30" gives -30,
    // while inclinaison and elevation are kept as written. The word "undefined" is accepted for
    // rotation and leaves 0. Commas between digits are dropped as thousands separators: "1,250.0"
    // is 1250, hence 12.5, which also shows that positions are not limited to 1. A bare point on
    // either side is allowed, so "5." gives 0.05 and ".5" gives 0.005.
    const std::vector<GeometryCase> cases = {
        {"texts with a decimal point",
         R"({"inclinaison":"-15.5","elevation":"0.25","positionX_percent":"12.5",)"
         R"("positionY_percent":"62.5","rotation":"30","width_percent":"80",)"
         R"("height_percent":"45.5"})",
         0.125f, 0.625f, -30.0f, -15.5f, 0.25f, 0.8f, 0.455f},
        {"JSON numbers",
         R"({"inclinaison":10,"elevation":1e-1,"positionX_percent":12.5,)"
         R"("positionY_percent":0,"rotation":-45.5,"width_percent":100,"height_percent":2.5E1})",
         0.125f, 0.0f, 45.5f, 10.0f, 0.1f, 1.0f, 0.25f},
        {"rotation undefined stays 0",
         R"({"inclinaison":"0","elevation":"0","positionX_percent":"0","positionY_percent":"0",)"
         R"("rotation":"undefined","width_percent":"10","height_percent":"10"})",
         0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.1f, 0.1f},
        {"blanks, signs and thousands separators",
         R"({"inclinaison":" +5 ","elevation":"-0","positionX_percent":"1,250.0",)"
         R"("positionY_percent":"\t50\n","rotation":"+90","width_percent":"5.",)"
         R"("height_percent":".5"})",
         12.5f, 0.5f, -90.0f, 5.0f, 0.0f, 0.05f, 0.005f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The content is an empty object, so no type rule runs and only the geometry is under
        // test.
        const MarkerLayer& l = parseOneLayer(R"({})", c.infos);
        // EXPECT_FLOAT_EQ allows a few units in the last place, since a value such as 45.5 / 100
        // has no exact float form.
        EXPECT_FLOAT_EQ(l.posX, c.posX);
        EXPECT_FLOAT_EQ(l.posY, c.posY);
        EXPECT_FLOAT_EQ(l.rotation, c.rotation);
        EXPECT_FLOAT_EQ(l.inclinaison, c.inclinaison);
        EXPECT_FLOAT_EQ(l.elevation, c.elevation);
        EXPECT_FLOAT_EQ(l.width, c.width);
        EXPECT_FLOAT_EQ(l.height, c.height);
        // The layer is enabled even though its content names no type, so enable says only that the
        // layout was read, not that there is something to show.
        EXPECT_TRUE(l.enable);
    }
}

// One "content" object, the check on the layer it gives and the log it must leave. The log is
// compared as a whole list, so an unexpected line fails the case just as a missing one does.
struct LayerCase {
    const char* name;
    std::string content;
    std::function<void(const MarkerLayer&)> check;
    // Lines the layer logs, in order.
    std::vector<std::string> logged;
};

TEST_F(MarkerManagerTest, TypeRules) {
    // Several types first look for the content they need. When it is there, the id is copied to
    // bddId. When it is not, as for an Image without pictures, a VideoMp4 without assets or an
    // Action with an empty link, bddId stays "" and a line is logged. GUID depends on the type
    // when its key is missing: a complete Image, VideoMp4, Audio, vcf or SlideShow leaves it
    // absent, while 3D Object and Video Kaltura give "0".
    const std::vector<LayerCase> cases = {
        {"Image",
         R"({"id":"1001","GUID":"g1","type":{"format":"Image"},)"
         R"("file":{"source":"S","thumbnail":"T","low_lod":"L"}})",
         [](const MarkerLayer& l) {
             EXPECT_EQ(l.type, "Image");
             EXPECT_EQ(l.bddId, "1001");
             EXPECT_EQ(l.image, "S");
             // The low detail picture comes from "low_lod"; the thumbnail "T" is not used in its
             // place.
             EXPECT_EQ(l.image_lod0, "L");
             EXPECT_EQ(l.GUID, "g1");
         },
         {}},
        {"Image with source only",
         R"({"id":"1001","type":{"format":"Image"},"file":{"source":"S"}})",
         [](const MarkerLayer& l) {
             EXPECT_EQ(l.image, "S");
             // Absent and not "": the key was looked up and "file" has none.
             EXPECT_EQ(l.image_lod0, kAbsent);
             EXPECT_EQ(l.bddId, "1001");
             EXPECT_EQ(l.GUID, kAbsent);
         },
         {}},
        {"Image with a thumbnail only",
         R"({"id":"1001","GUID":"","type":{"format":"Image"},"file":{"source":null,"thumbnail":"T"}})",
         [](const MarkerLayer& l) {
             EXPECT_EQ(l.image, kAbsent);
             // A thumbnail alone is enough for the layer to count as having content, so the id is
             // copied although there is no source picture.
             EXPECT_EQ(l.bddId, "1001");
             EXPECT_EQ(l.GUID, "");
         },
         {}},
        {"Image without pictures",
         R"({"id":"1001","type":{"format":"Image"},"file":{"source":null}})",
         [](const MarkerLayer& l) {
             EXPECT_EQ(l.type, "Image");
             EXPECT_EQ(l.bddId, "");
             // Both pictures are missing, so the image fields are never written and keep their
             // initial "", unlike the absent image in the case before.
             EXPECT_EQ(l.image, "");
             EXPECT_EQ(l.GUID, "0");
         },
         {"CONTENT VIDE"}},
        {"VideoMp4 chroma-keyed",
         R"({"id":"1003","GUID":"gv","type":{"format":"VideoMp4"},"file":{"thumb":"th",)"
         R"("width":"320","height":" 240","assets":{"link":"v.mp4","isChromakey":"1",)"
         R"("chroma_color":"#00FF00","chroma_tolerance":"0.25","autoplay":"0","loop":"1"}}})",
         [](const MarkerLayer& l) {
             EXPECT_EQ(l.image, "th");
             EXPECT_EQ(l.bddId, "1003");
             EXPECT_EQ(l.url, "v.mp4");
             EXPECT_EQ(l.videoWidth, 320);
             // Written as " 240" in the description; a leading blank does not make the number
             // unreadable.
             EXPECT_EQ(l.videoHeight, 240);
             EXPECT_TRUE(l.isChromakey);
             EXPECT_EQ(l.chromaKeyColor, "#00FF00");
             EXPECT_FLOAT_EQ(l.chromaKeyTolerance, 0.25f);
             EXPECT_FALSE(l.autoplay);
             EXPECT_TRUE(l.loop);
             EXPECT_EQ(l.GUID, "gv");
             // The type field stays "VideoMp4"; the longer name is derived from the chroma key
             // flag when the statistics ask for it.
             EXPECT_EQ(layerStatisticsType(l), "VideoMp4 Chromakey");
         },
         {}},
        {"VideoMp4 plain",
         R"({"id":"1002","type":{"format":"VideoMp4"},"file":{"thumb":"th","width":"-1",)"
         R"("height":"0","assets":{"link":"v.mp4","isChromakey":"0","chroma_tolerance":3,)"
         R"("autoplay":"2","loop":"0"}}})",
         [](const MarkerLayer& l) {
             EXPECT_FALSE(l.isChromakey);
             EXPECT_EQ(l.chromaKeyColor, kAbsent);
             // The tolerance is read even when the chroma key is off, and it may be a JSON number
             // as well as text. Leaving the key out is an error, as the failure cases below show.
             EXPECT_FLOAT_EQ(l.chromaKeyTolerance, 3.0f);
             EXPECT_EQ(l.videoWidth, -1);
             // "2" switches autoplay on, so a flag is not limited to "1"; "0" is off, as loop
             // shows.
             EXPECT_TRUE(l.autoplay);
             EXPECT_FALSE(l.loop);
             EXPECT_EQ(l.GUID, kAbsent);
             EXPECT_EQ(layerStatisticsType(l), "VideoMp4");
         },
         {}},
        {"VideoMp4 without assets",
         R"({"id":"1002","type":{"format":"VideoMp4"},"file":{"thumb":"th","width":"x"}})",
         [](const MarkerLayer& l) {
             // The thumbnail is taken before the assets are looked at. The width "x" raises no
             // error because, without assets, the sizes are not read at all.
             EXPECT_EQ(l.image, "th");
             EXPECT_EQ(l.bddId, "");
             EXPECT_EQ(l.url, "");
             EXPECT_EQ(l.GUID, "0");
         },
         {"CONTENT VIDE"}},
        {"Audio",
         R"({"id":"1004","type":{"format":"Audio"},"file":{"thumb":"th",)"
         R"("assets":{"link":"s.mp3","autoplay":"1"}}})",
         [](const MarkerLayer& l) {
             EXPECT_EQ(l.image, "th");
             EXPECT_EQ(l.bddId, "1004");
             EXPECT_EQ(l.son_source, "s.mp3");
             EXPECT_TRUE(l.autoplay);
             EXPECT_EQ(l.GUID, kAbsent);
         },
         {}},
        {"Audio with null assets",
         R"({"id":"1004","GUID":"ga","type":{"format":"Audio"},"file":{"thumb":"th","assets":null}})",
         [](const MarkerLayer& l) {
             // With null assets there is no sound, so son_source keeps its initial "", but the
             // GUID of the content is still copied.
             EXPECT_EQ(l.son_source, "");
             EXPECT_EQ(l.GUID, "ga");
         },
         {"CONTENT VIDE"}},
        {"3D Object with a second archive",
         R"({"id":"1005","type":{"format":"3D Object"},"file":{"thumb":"th","assets":{)"
         R"("zip1":{"link":"m.fbx"},"autoplay":"1","zip2":{"link":"m.glb"}}}})",
         [](const MarkerLayer& l) {
             EXPECT_EQ(l.bddId, "1005");
             EXPECT_EQ(l.zip1, "m.fbx");
             EXPECT_EQ(l.zip2, "m.glb");
             EXPECT_TRUE(l.autoplay);
             // The content has no GUID; for this type that gives "0" even though the archives are
             // there.
             EXPECT_EQ(l.GUID, "0");
         },
         {}},
        {"3D Object with the second archive first",
         R"({"id":"1005","GUID":"g3","type":{"format":"3D Object"},"file":{"assets":{)"
         R"("zip2":{"link":"m.glb"},"zip1":{"link":"m.fbx"},"autoplay":"0"}}})",
         [](const MarkerLayer& l) {
             // Gives the same result as the case before with the keys in the other order, so the
             // archives are found by name and not by their place in "assets".
             EXPECT_EQ(l.zip1, "m.fbx");
             EXPECT_EQ(l.zip2, "m.glb");
             EXPECT_EQ(l.image, kAbsent);
             EXPECT_EQ(l.GUID, "g3");
         },
         {}},
        {"3D Object without a second archive",
         R"({"id":"1005","type":{"format":"3D Object"},"file":{"assets":{)"
         R"("zip1":{"link":"m.fbx"},"autoplay":"0"}}})",
         [](const MarkerLayer& l) {
             // Compare with the next case: when the "zip2" key is missing, zip2 keeps its initial
             // "", but when the key is there with a null value, zip2 becomes absent. Code that
             // asks whether there is a second archive has to handle both.
             EXPECT_EQ(l.zip2, "");
             EXPECT_FALSE(l.autoplay);
         },
         {}},
        {"3D Object with a null second archive",
         R"({"type":{"format":"3D Object"},"file":{"assets":{"zip2":null,"autoplay":"0"}}})",
         [](const MarkerLayer& l) {
             // No "zip1" key is given either, and zip1 is absent where zip2 in the case above
             // stays "": the first archive is looked up whether or not its key exists.
             EXPECT_EQ(l.zip1, kAbsent);
             EXPECT_EQ(l.zip2, kAbsent);
         },
         {}},
        {"vcf",
         R"({"id":"1006","type":{"format":"vcf"},"file":{"thumb":"th","action":"c.vcf"}})",
         [](const MarkerLayer& l) {
             // The line "reading VCF" is logged before the file is checked, so it appears both
             // here and in the case without a file.
             EXPECT_EQ(l.action, "c.vcf");
             EXPECT_EQ(l.bddId, "1006");
             EXPECT_EQ(l.image, "th");
             EXPECT_EQ(l.GUID, kAbsent);
         },
         {"reading VCF"}},
        {"vcf without a file",
         R"({"id":"1006","type":{"format":"vcf"},"file":{"thumb":"th"}})",
         [](const MarkerLayer& l) {
             EXPECT_EQ(l.action, "");
             EXPECT_EQ(l.bddId, "");
             // The thumbnail is kept although there is no action, so a layer can have a picture
             // while bddId is still empty.
             EXPECT_EQ(l.image, "th");
             EXPECT_EQ(l.GUID, "0");
         },
         {"reading VCF", "vcf VIDE"}},
        {"Action",
         R"({"id":"1007","GUID":"gx","type":{"format":"Action"},)"
         R"("file":{"thumb":"th","action":"https://example.org"}})",
         [](const MarkerLayer& l) {
             EXPECT_EQ(l.action, "https://example.org");
             EXPECT_EQ(l.bddId, "1007");
             EXPECT_EQ(l.GUID, "gx");
         },
         {"reading Action"}},
        {"Action with an empty link",
         R"({"id":"1007","type":{"format":"Action"},"file":{"action":""}})",
         [](const MarkerLayer& l) {
             // An empty link counts as no link: the id is not copied and the layer is logged as
             // empty.
             EXPECT_EQ(l.bddId, "");
             EXPECT_EQ(l.image, kAbsent);
             EXPECT_EQ(l.GUID, "0");
         },
         {"reading Action", "CONTENT VIDE"}},
        {"SlideShow",
         R"({"id":"1011","type":{"format":"SlideShow"},"file":{"thumb":"th",)"
         R"("assets":{"zip1":{"link":"d.zip"}}}})",
         [](const MarkerLayer& l) {
             EXPECT_EQ(l.zip1, "d.zip");
             EXPECT_EQ(l.image, "th");
             EXPECT_EQ(l.bddId, "1011");
             EXPECT_EQ(l.GUID, kAbsent);
         },
         {}},
        {"Video Kaltura",
         R"({"id":"1012","type":{"format":"Video Kaltura"},"file":{"width":"640","height":"360",)"
         R"("assets":{"kaltura":{"thumb":"k.png","url":"k.m3u8"}}}})",
         [](const MarkerLayer& l) {
             EXPECT_EQ(l.bddId, "1012");
             // For this type the picture and the address come from the "kaltura" object inside
             // "assets", while the video size still comes from "file".
             EXPECT_EQ(l.image, "k.png");
             EXPECT_EQ(l.url, "k.m3u8");
             EXPECT_EQ(l.videoWidth, 640);
             EXPECT_EQ(l.videoHeight, 360);
             EXPECT_EQ(l.GUID, "0");
         },
         {}},
        {"an unknown type",
         R"({"id":"1013","type":{"format":"Texte"},"file":{"thumb":"th"}})",
         [](const MarkerLayer& l) {
             // The type text is kept as written, but no rule matches it, so the id and the
             // thumbnail are ignored and nothing is logged. The next case puts a string in "file"
             // and a number in "game" to show that neither is opened; for an Image, a string in
             // "file" fails the parse.
             EXPECT_EQ(l.type, "Texte");
             EXPECT_EQ(l.bddId, "");
             EXPECT_EQ(l.image, "");
             EXPECT_EQ(l.GUID, "0");
         },
         {}},
        {"an unknown type reads nothing below its file",
         R"({"type":{"format":"Texte"},"file":"not an object","game":7})",
         [](const MarkerLayer& l) { EXPECT_EQ(l.type, "Texte"); },
         {}},
        {"types are compared case-sensitively",
         R"({"id":"1001","type":{"format":"image"},"file":{}})",
         [](const MarkerLayer& l) {
             EXPECT_EQ(l.type, "image");
             // The id is not copied because "image" matches no rule, even though "Image" would.
             EXPECT_EQ(l.bddId, "");
         },
         {}},
        {"no type at all",
         R"({"id":"1001"})",
         [](const MarkerLayer& l) {
             // A missing type is handled like an unknown one and is not an error; the id is
             // ignored here too.
             EXPECT_EQ(l.type, kAbsent);
             EXPECT_EQ(l.GUID, "0");
         },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The capture lasts for the whole test, so the lines of earlier cases must be dropped
        // before this one is parsed.
        log.clear();
        c.check(parseOneLayer(c.content));
        std::vector<std::string> logged;
        for (const auto& line : log.lines())
            logged.push_back(line.message);
        EXPECT_EQ(logged, c.logged);
    }
}

// A "Jeu" content with the given "game" object.
std::string game(const std::string& body) {
    // The body is pasted in unquoted and must be a complete JSON value. The picture to scratch
    // belongs to "file", outside the game, so it is there whatever the status is.
    return R"({"id":"1008","GUID":"gj","type":{"format":"Jeu"},"file":{"source":"gratter.png"},)"
           R"("game":)" +
           body + "}";
}

// A field is marked only when its value is exactly "obligatoire", so "facultatif" and the
// capitalised "Obligatoire" both give false. There is no comma on either side: the cases put this
// last in their object, after a part that ends with a comma. Six keys are one too few to name an
// extra field.
const std::string kSixFields =
    R"("data_collect":{"email":"obligatoire","nom":"obligatoire","prenom":"facultatif",)"
    R"("societe":"obligatoire","telephone":"Obligatoire","datenaissance":"obligatoire"})";

TEST_F(MarkerManagerTest, GameStatuses) {
    // The status decides which part of "game" is read. The first two cases give both "gagne" and
    // "perdu" to prove that the part of the other outcome is left alone.
    const std::vector<LayerCase> cases = {
        {"won",
         game(R"({"statut":"gagne","reglement":"r.html","optin":"J'accepte","token":"tk",)"
              R"("rejouer":"oui","gagne":{"id":"cafe","name":"Un café","reward_msg":"Bravo",)"
              R"("link_of_reward":"shop/prize","source":"g.png","thumb":"gt.png"},)"
              R"("perdu":{"tirage":"oui","source":"p.png"},)" +
              kSixFields + "}"),
         [](const MarkerLayer& l) {
             EXPECT_EQ(l.jeu_status, "gagne");
             EXPECT_EQ(l.jeu_reglement, "r.html");
             EXPECT_EQ(l.jeu_optin, "J'accepte");
             EXPECT_EQ(l.bddId, "1008");
             EXPECT_EQ(l.GUID, "gj");
             EXPECT_EQ(l.jeu_token, "tk");
             EXPECT_EQ(l.jeu_imageAGratter, "gratter.png");
             EXPECT_EQ(l.jeu_id, "cafe");
             EXPECT_EQ(l.jeu_name, "Un café");
             EXPECT_EQ(l.jeu_reward_msg, "Bravo");
             EXPECT_EQ(l.jeu_link_of_reward, "https://shop/prize");
             EXPECT_EQ(l.jeu_source_gagne, "g.png");
             EXPECT_EQ(l.jeu_thumb, "gt.png");
             // "rejouer" and "tirage" are both "oui" in this text, but they are read only for a
             // lost game, so the flags stay false here.
             EXPECT_FALSE(l.jeu_rejouer);
             EXPECT_FALSE(l.jeu_tirage);
             EXPECT_EQ(l.jeu_source_perdu, "");
             EXPECT_TRUE(l.jeu_data_email);
             EXPECT_TRUE(l.jeu_data_nom);
             EXPECT_FALSE(l.jeu_data_prenom);
             EXPECT_TRUE(l.jeu_data_societe);
             // Written with a capital letter in kSixFields, so it does not match.
             EXPECT_FALSE(l.jeu_data_telephone);
             EXPECT_TRUE(l.jeu_data_datenaissance);
             EXPECT_FALSE(l.jeu_data_extrafield);
             EXPECT_EQ(l.jeu_data_str_extrafield, "");
             EXPECT_FALSE(l.jeu_data_email_oblig);
             EXPECT_EQ(l.jeu_strErreur, kAbsent);
         },
         {}},
        {"lost",
         game(R"({"statut":"perdu","token":"tk","rejouer":"oui","perdu":{"tirage":"oui",)"
              R"("source":"p.png","thumb":"pt.png","recup_mail_tirage":"Tirage"},)"
              R"("gagne":{"id":"cafe"},)" +
              kSixFields + "}"),
         [](const MarkerLayer& l) {
             EXPECT_EQ(l.jeu_status, "perdu");
             EXPECT_EQ(l.jeu_token, "tk");
             EXPECT_EQ(l.jeu_imageAGratter, "gratter.png");
             EXPECT_TRUE(l.jeu_tirage);
             EXPECT_TRUE(l.jeu_rejouer);
             EXPECT_EQ(l.jeu_source_perdu, "p.png");
             EXPECT_EQ(l.jeu_thumb_perdu, "pt.png");
             EXPECT_EQ(l.jeu_recupMailTirage, "Tirage");
             // A "gagne" object is present, but the player lost, so its id is not read and the
             // field keeps its initial "".
             EXPECT_EQ(l.jeu_id, "");
             EXPECT_TRUE(l.jeu_data_email);
             EXPECT_FALSE(l.jeu_data_prenom);
         },
         {}},
        {"lost without draw or replay",
         game(R"({"statut":"perdu","rejouer":"Oui","perdu":{"tirage":"non"}})"),
         [](const MarkerLayer& l) {
             EXPECT_FALSE(l.jeu_tirage);
             // "Oui" with a capital letter is not "oui", so replay stays off.
             EXPECT_FALSE(l.jeu_rejouer);
             // The token key is missing from this game, and a lost game does look it up, so the
             // result is absent and not "".
             EXPECT_EQ(l.jeu_token, kAbsent);
             EXPECT_EQ(l.jeu_recupMailTirage, kAbsent);
             EXPECT_FALSE(l.jeu_data_email);
         },
         {}},
        {"error",
         game(R"({"statut":"erreur","codeerreur":"2","erreur":"Jeu terminé",)"
              R"("token":"tk",)" +
              kSixFields + "}"),
         [](const MarkerLayer& l) {
             EXPECT_EQ(l.jeu_status, "erreur");
             // The code is given as the text "2" and read as a number.
             EXPECT_EQ(l.jeu_CodeErreur, 2);
             EXPECT_EQ(l.jeu_strErreur, "Jeu terminé");
             EXPECT_EQ(l.jeu_imageAGratter, "gratter.png");
             // The text does hold a token and a form, but the error branch reads neither, so the
             // token keeps its initial "" and the email flag stays false.
             EXPECT_EQ(l.jeu_token, "");
             EXPECT_FALSE(l.jeu_data_email);
         },
         {}},
        {"an unknown status is an error",
         game(R"({"statut":"gagné","codeerreur":7.9,"erreur":"Indisponible"})"),
         [](const MarkerLayer& l) {
             // "gagné" with an accent is not "gagne". An unknown status is replaced by "erreur",
             // so later code never sees the unknown word.
             EXPECT_EQ(l.jeu_status, "erreur");
             // 7.9 is cut to 7, not rounded to 8.
             EXPECT_EQ(l.jeu_CodeErreur, 7);
             EXPECT_EQ(l.jeu_strErreur, "Indisponible");
         },
         {}},
        {"no game at all",
         R"({"id":"1008","type":{"format":"Jeu"}})",
         [](const MarkerLayer& l) {
             // A missing "game" gives no status, which is handled like an unknown one: an error
             // with code 0 and no message. The id is still copied, so a filled bddId does not mean
             // that the game can be played.
             EXPECT_EQ(l.jeu_status, "erreur");
             EXPECT_EQ(l.jeu_CodeErreur, 0);
             EXPECT_EQ(l.jeu_strErreur, kAbsent);
             EXPECT_EQ(l.jeu_imageAGratter, kAbsent);
             EXPECT_EQ(l.jeu_reglement, kAbsent);
             EXPECT_EQ(l.bddId, "1008");
             EXPECT_EQ(l.GUID, "0");
         },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.check(parseOneLayer(c.content));
    }
}

TEST_F(MarkerManagerTest, RewardLinksGetASchemeWhenTheyHaveNone) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {R"("shop/prize")", "https://shop/prize"},
        {R"("www.example.org/lots?id=1")", "https://www.example.org/lots?id=1"},
        {R"("http://example.org/a")", "http://example.org/a"},
        {R"("https://example.org/a")", "https://example.org/a"},
        {R"("voir http://example.org")", "voir http://example.org"},
        {R"("")", ""},
        {"null", kAbsent},
    };
    for (const auto& [link, expected] : cases) {
        SCOPED_TRACE(link);
        // The link goes in as raw JSON with its own quotes, which is what lets the null case share
        // this line.
        const MarkerLayer& l =
            parseOneLayer(game(R"({"statut":"gagne","gagne":{"link_of_reward":)" + link + "}}"));
        EXPECT_EQ(l.jeu_link_of_reward, expected);
    }
}

TEST_F(MarkerManagerTest, TheSeventhFormKeyNamesTheExtraField) {
    struct Case {
        const char* name;
        const char* collect;
        // The expected flag for an extra field, followed by its expected label, which is the key
        // itself and not its value.
        bool extra;
        std::optional<std::string> label;
        bool email;
    };
    // The extra field is found by position: the seventh key in document order, whatever it is
    // called. With a to f in front, "email" is seventh and becomes the label, while it is still
    // looked up by name and sets the email flag. An eighth key such as "Pays" is ignored. The rule
    // depends on the JSON objects keeping their keys in written order.
    const std::vector<Case> cases = {
        {"six keys",
         R"({"email":"obligatoire","nom":"x","prenom":"x","societe":"x",)"
         R"("telephone":"x","datenaissance":"x"})",
         false, "", true},
        {"seven keys",
         R"({"email":"facultatif","nom":"x","prenom":"x","societe":"x",)"
         R"("telephone":"x","datenaissance":"x","Ville":"obligatoire"})",
         true, "Ville", false},
        {"eight keys",
         R"({"email":"x","nom":"x","prenom":"x","societe":"x","telephone":"x",)"
         R"("datenaissance":"x","Numéro client":"","Pays":"obligatoire"})",
         true, "Numéro client", false},
        {"seven keys in another order",
         R"({"a":1,"b":2,"c":3,"d":4,"e":5,"f":6,"email":"obligatoire"})", true, "email", true},
        {"no form", "null", false, "", false},
        {"a form that is an array", R"([1,2,3,4,5,6,7])", false, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string_view(c.collect).starts_with("[")) {
            // Reading "email" through an array fails the parse.
            EXPECT_EQ(failurePath(oneLayer(game(R"({"statut":"perdu","data_collect":)" +
                                                std::string(c.collect) + "}"))),
                      "data/layouts[0]/content/game/data_collect/email");
            // This case has no layer to compare, so its remaining expected values are not used.
            continue;
        }
        const MarkerLayer& l = parseOneLayer(
            game(R"({"statut":"perdu","data_collect":)" + std::string(c.collect) + "}"));
        EXPECT_EQ(l.jeu_data_extrafield, c.extra);
        EXPECT_EQ(l.jeu_data_str_extrafield, c.label);
        EXPECT_EQ(l.jeu_data_email, c.email);
        EXPECT_FALSE(l.jeu_data_extrafield_oblig);
    }
}

TEST_F(MarkerManagerTest, FailuresNameTheKeyPath) {
    // Announces three layouts and gives two, so the path must name the first one missing,
    // layouts[2].
    const std::string two =
        describe(R"({"nb_layouts":3,"layouts":[)" + layout("{}") + "," + layout("{}") + "]}");
    // The path names the value that stopped the parse, down to its index or key. Geometry is
    // strict: a missing, null or empty number fails, and so does one with a stray "%". Null
    // "infos" is reported at inclinaison, the first number read from it. Flags must hold a number,
    // so "" and true are both refused for autoplay. A negative nb_layouts is an error, while one
    // that is not a number counts as 0. The path is empty when the text is not valid JSON or its
    // root is not an object.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {oneLayer("{}", R"({"inclinaison":"0","elevation":"0","positionX_percent":"0",)"
                        R"("positionY_percent":"0","width_percent":"1","height_percent":"1"})"),
         "data/layouts[0]/infos/rotation"},
        {oneLayer("{}", R"({"inclinaison":"0","elevation":"0","positionX_percent":"0",)"
                        R"("positionY_percent":"0","rotation":null,"width_percent":"1",)"
                        R"("height_percent":"1"})"),
         "data/layouts[0]/infos/rotation"},
        {oneLayer("{}", R"({"inclinaison":"0","elevation":"0","positionX_percent":"12,5%",)"
                        R"("positionY_percent":"0","rotation":0,"width_percent":"1",)"
                        R"("height_percent":"1"})"),
         "data/layouts[0]/infos/positionX_percent"},
        {oneLayer("{}", R"({"inclinaison":"","elevation":"0"})"),
         "data/layouts[0]/infos/inclinaison"},
        {oneLayer("{}", "null"), "data/layouts[0]/infos/inclinaison"},
        {oneLayer(R"({"type":{"format":"VideoMp4"},"file":{"width":"320px","assets":{}}})"),
         "data/layouts[0]/content/file/width"},
        {oneLayer(R"({"type":{"format":"VideoMp4"},"file":{"width":"1","height":"1",)"
                  R"("assets":{"isChromakey":"0"}}})"),
         "data/layouts[0]/content/file/assets/chroma_tolerance"},
        {oneLayer(R"({"type":{"format":"Audio"},"file":{"assets":{"autoplay":""}}})"),
         "data/layouts[0]/content/file/assets/autoplay"},
        {oneLayer(R"({"type":{"format":"Audio"},"file":{"assets":{"autoplay":true}}})"),
         "data/layouts[0]/content/file/assets/autoplay"},
        {oneLayer(R"("an image")"), "data/layouts[0]/content/type"},
        {oneLayer(R"({"type":{"format":"Image"},"file":"a picture"})"),
         "data/layouts[0]/content/file/source"},
        {two, "data/layouts[2]"},
        {describe(R"({"nb_layouts":1})"), "data/layouts[0]"},
        {describe(R"({"nb_layouts":1,"layouts":{"0":{}}})"), "data/layouts[0]"},
        {describe(R"("no data")"), "data/nb_layouts"},
        {describe(R"({"nb_layouts":-1,"layouts":[]})"), "data/nb_layouts"},
        {"[]", ""},
        {R"("a description")", ""},
        {"", ""},
        {"{", ""},
        {R"({"type":"poster",})", ""},
        {R"({"type":"poster"} trailing)", ""},
        {"{\"type\":\"\xff\"}", ""},
    };
    for (const auto& [text, path] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(failurePath(text), path);
    }
}

TEST_F(MarkerManagerTest, AFailedParseLeavesThePartialRecordInMarker) {
    MarkerManager& manager = MarkerManager::GetInstance();
    // Leaves a good record with the id "old" in the manager, so the checks below would notice
    // anything kept from it.
    manager.parse(oneLayer(R"({"id":"old","type":{"format":"Image"},"file":{"source":"S"}})"));
    ASSERT_EQ(manager.marker.layers.size(), 1u);

    // Three layouts, of which the second fails on its width, "wide", after its type, id and
    // thumbnail have been read.
    const std::string broken =
        describe(R"({"nb_layouts":3,"layouts":[)" +
                 layout(R"({"id":"1","type":{"format":"Image"},"file":{"source":"S"}})") + "," +
                 layout(R"({"id":"2","type":{"format":"VideoMp4"},"file":{"thumb":"th",)"
                        R"("width":"wide","assets":{}}})") +
                 "," + layout("{}") + "]}");
    EXPECT_THROW(manager.parse(broken), JsonError);

    const MarkerData& m = manager.marker;
    EXPECT_EQ(m.id, "101");
    // The count is stored before the layers are read, so after a failure it can be larger than the
    // list: 3 against 2 here. Code that looks at a partial record must go by layers.size() and not
    // by layerCount.
    EXPECT_EQ(m.layerCount, 3);
    // The layers after the failing one were never read.
    ASSERT_EQ(m.layers.size(), 2u);
    EXPECT_EQ(m.layers[0].bddId, "1");
    EXPECT_EQ(m.layers[0].image, "S");
    // The failing layer is already in the list, with the fields that were read before the bad
    // width; the width itself stays 0.
    EXPECT_EQ(m.layers[1].type, "VideoMp4");
    EXPECT_EQ(m.layers[1].bddId, "2");
    EXPECT_EQ(m.layers[1].image, "th");
    EXPECT_EQ(m.layers[1].videoWidth, 0);
}

TEST_F(MarkerManagerTest, AnUnreadableTextDropsThePreviousRecord) {
    MarkerManager& manager = MarkerManager::GetInstance();
    manager.parse(describe(R"({"nb_layouts":1,"layouts":[)" + layout("{}") + "]}"));
    ASSERT_EQ(manager.marker.id, "101");
    // An empty text fails before a field can be read, yet the old record is gone afterwards. A
    // caller that wants to keep the previous marker has to copy it before calling parse().
    EXPECT_THROW(manager.parse(""), JsonError);
    EXPECT_EQ(manager.marker.id, kAbsent);
    EXPECT_TRUE(manager.marker.layers.empty());
}

TEST_F(MarkerManagerTest, DeepNestingIsRefused) {
    const std::string arrays(100000, '[');
    std::string objects;
    // Each round opens one more object and none is closed, which gives the same depth through
    // objects as the brackets above give through arrays.
    for (int i = 0; i < 100000; ++i)
        objects += R"({"data":)";
    // The third text hides the depth under "data" of an otherwise normal description, so the limit
    // has to hold below the root as well.
    for (const auto& text : {arrays, objects, describe(arrays)}) {
        try {
            MarkerManager::GetInstance().parse(text);
            ADD_FAILURE() << "a deep text was accepted";
        } catch (const JsonError& error) {
            // These texts are also unfinished JSON, so catching a JsonError alone would not prove
            // that the depth limit stopped them. The check relies on the words "nested deeper", so
            // a change to that message must be made here too.
            EXPECT_NE(std::string(error.what()).find("nested deeper"), std::string::npos)
                << error.what();
        }
    }
}

}  // namespace
}  // namespace korvel
