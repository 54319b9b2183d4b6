// The content descriptions korvel-server serves for the sample content, fetched over loopback
// HTTP as the AR controller fetches them and checked with korvel-tool as an author would.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "content/content_fetch.h"
#include "content/marker_manager.h"
#include "engine/scene/behaviour.h"
#include "korvel_tool_run.h"
#include "platform/curl/curl_http_client.h"
#include "platform/png_jpeg/png_jpeg_image_codec.h"
#include "server/server_harness.h"
#include "support/test_world.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using server::testing::ServerProcess;
using server::testing::TempDir;

constexpr const char* kApp = "korvel-demo";
constexpr const char* kDevice = "device-0001";

// Keeps what the fetch hands over.
class KeepingController : public Behaviour, public ContentFetchTarget {
  public:
    // Copies the marker out, so the checks can read it after the fetch routine has finished.
    void placeContent(MarkerManager& mng, const std::string&, bool) override {
        placed = mng.marker;
    }
    // The business card path fills both optionals, which lets a test tell it from placeContent,
    // where namecard stays empty.
    void placeNamecard(const std::string&, const MarkerData& marker,
                       const NamecardLayout& layout) override {
        placed = marker;
        namecard = layout;
    }
    void OnCancel(bool error) override { cancelled = error; }

    // Tests whether cancelled holds a value, not the value itself, so OnCancel(false) also ends
    // the wait.
    bool answered() const { return placed || cancelled; }

    std::optional<MarkerData> placed;
    std::optional<NamecardLayout> namecard;
    // Empty until OnCancel is called, then its error flag. Expecting this to be false therefore
    // means that no cancel came at all.
    std::optional<bool> cancelled;
};

class ServedContentTest : public ::testing::Test {
  protected:
    // Runs before each test, so each one gets its own server process and a database in its own
    // temporary directory. The content directory is shared and must carry its .complete mark
    // before the server is started on it.
    void SetUp() override {
        ASSERT_FALSE(testing::korvelBuildDir().empty())
            << "KORVEL_BUILD_DIR is not set (run through ctest)";
        const fs::path content = testing::korvelBuildDir() / "sample-content";
        ASSERT_TRUE(fs::exists(content / ".complete")) << "no sample content in " << content;
        server = std::make_unique<ServerProcess>(content, dir / "korvel.db");
        const auto targets =
            nlohmann::json::parse(std::ifstream(content / "targets" / "targets.json"));
        // The ids come from the sample content itself, so a new target is covered without touching
        // the tests.
        for (const auto& target : targets["targets"])
            targetIds.push_back(target["id"]);
    }

    // The marker record of target `id` as the fetch hands it to the controller.
    KeepingController& fetch(const std::string& id) {
        // A new node and controller for each call keep the answers of several fetches in one test
        // apart.
        Node& node = world->createNode("ARCamera " + id);
        auto& controller = node.addComponent<KeepingController>();
        controller.startRoutine(fetchContent(client, world->time(),
                                             {server->baseUrl(), kApp, kDevice}, id, controller));
        // The routine advances only while the world is stepped. A timeout is reported but does not
        // stop the test, so callers check placed before relying on it.
        EXPECT_TRUE(world.stepUntilReported([&] { return controller.answered(); }));
        return controller;
    }

    // Declared before the server so that it is destroyed after it: members go in reverse order,
    // and the database lies in this directory.
    TempDir dir;
    std::unique_ptr<ServerProcess> server;
    std::vector<std::string> targetIds;
    testing::TestWorld world;
    PngJpegImageCodec codec;
    // Must stay below world and codec, because its initialiser uses both.
    CurlHttpClient client{world->mainThreadQueue(), codec};
};

TEST_F(ServedContentTest, EverySampleMarkerIsFetchedAndPlaced) {
    // Keeps the loop from passing on an empty or badly shortened target list.
    ASSERT_GE(targetIds.size(), 10u);
    for (const std::string& id : targetIds) {
        SCOPED_TRACE(id);
        const KeepingController& controller = fetch(id);
        ASSERT_TRUE(controller.placed);
        EXPECT_FALSE(controller.cancelled);
        const MarkerData& marker = *controller.placed;
        EXPECT_EQ(marker.layers.size(), static_cast<std::size_t>(marker.layerCount));
        // rfind with position 0 can match only at the start, so this is a prefix test: the URL
        // must point at this server.
        EXPECT_EQ(marker.target_url->rfind(server->baseUrl(), 0), 0u) << *marker.target_url;
        // Holds both ways: a vcard must come with a layout, and other types must come without one.
        EXPECT_EQ(controller.namecard.has_value(), marker.type == "vcard");
        for (const MarkerLayer& layer : marker.layers) {
            EXPECT_NE(layer.GUID, "");
            EXPECT_NE(layer.bddId, "");
        }
    }
    // The log gathers the messages of all the fetches above, so one look after the loop covers
    // every target.
    EXPECT_FALSE(world.log().contains("VIDE")) << world.log().text();
    EXPECT_EQ(world.log().count(log::Level::Error), 0u) << world.log().text();
}

TEST_F(ServedContentTest, GamesArriveWithTheirStatus) {
    // Copies the first layer; at() throws, and so fails the test, if the marker has none.
    const MarkerLayer won = fetch("demo-jeu-gagne").placed->layers.at(0);
    EXPECT_EQ(won.jeu_status, "gagne");
    EXPECT_EQ(won.jeu_link_of_reward, "https://www.example.org/korvel/lots/cafe");
    EXPECT_TRUE(won.jeu_data_extrafield);
    EXPECT_EQ(won.jeu_data_str_extrafield, "Ville");
    EXPECT_FALSE(won.jeu_data_societe);
    EXPECT_NE(won.jeu_token, "");

    const MarkerLayer lost = fetch("demo-jeu-perdu").placed->layers.at(0);
    EXPECT_EQ(lost.jeu_status, "perdu");
    EXPECT_TRUE(lost.jeu_tirage);
    EXPECT_TRUE(lost.jeu_rejouer);
    EXPECT_FALSE(lost.jeu_data_extrafield);

    const MarkerLayer closed = fetch("demo-jeu-erreur").placed->layers.at(0);
    EXPECT_EQ(closed.jeu_status, "erreur");
    EXPECT_EQ(closed.jeu_CodeErreur, 2);
    // value_or makes a missing message fail in the same way as an empty one.
    EXPECT_NE(closed.jeu_strErreur.value_or(""), "");
}

TEST_F(ServedContentTest, TheBusinessCardGetsTheNamecardLayout) {
    const KeepingController& card = fetch("demo-carte");
    ASSERT_TRUE(card.namecard);
    // 85 x 55: wider than high, so the parent keeps its scale.
    EXPECT_FALSE(card.namecard->parentScale);
    // The width is scaled to 1 and the height follows the card's ratio, 55 / 85 or about 0.647.
    // The position is half of that size with y negated, about (0.5, -0.324).
    EXPECT_FLOAT_EQ(card.namecard->size.x, 1.0f);
    EXPECT_FLOAT_EQ(card.namecard->size.y, 55.0f / 85.0f);
    EXPECT_FLOAT_EQ(card.namecard->position.x, 0.5f);
    EXPECT_FLOAT_EQ(card.namecard->position.y, -0.5f * 55.0f / 85.0f);
}

TEST_F(ServedContentTest, KorvelToolAcceptsEveryServedDescription) {
    for (const std::string& id : targetIds) {
        SCOPED_TRACE(id);
        // Asks for the description directly, without fetchContent, so the tool gets the text as
        // the server sent it.
        HttpRequest request = client.getText(
            server->url("index.php?/WSC/get_content/" + id + "/" + kApp + "/" + kDevice + "/"));
        ASSERT_TRUE(world.stepUntilReported([&] { return request.isDone(); }));
        ASSERT_EQ(request.responseCode(), 200);
        const fs::path file = dir / (id + ".json");
        // The temporary stream is closed at the end of this statement, so the whole text is on
        // disk before the tool opens the file.
        std::ofstream(file) << request.text();
        const testing::ToolRun run =
            testing::runKorvelTool({"check-content", file.string()}, "/dev/null", dir.path());
        EXPECT_EQ(run.status, 0) << run.err;
        // Matching ids show that the tool read this description and not merely that it exited with
        // 0.
        EXPECT_EQ(nlohmann::json::parse(run.out)["id"],
                  nlohmann::json::parse(request.text())["id"]);
    }
}

}  // namespace
}  // namespace korvel
