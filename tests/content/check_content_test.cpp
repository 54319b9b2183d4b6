/*
 * Marker descriptions go in as JSON, and the printed record, the error stream and the exit status
 * are checked. The first tests call checkContent in-process with string streams; the later ones
 * start korvel-tool as a process and look at the same three results. Status 0 comes with a record
 * on the output, 1 means the description could not be parsed, and 2 means the input could not be
 * read or the command line was wrong. The process tests need the build directory, and one of them
 * also needs the sample content inside it.
 */
#include "tools/check_content.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "description_fixture.h"
#include "french_locale.h"
#include "korvel_tool_run.h"
#include "platform/temp_folder.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using testing::FrenchLocale;
using testing::TempFolder;
using testing::ToolRun;

// The list is compared as a whole with the printed keys, so adding, renaming or moving a field
// fails the test. This works because Json is ordered_json; the plain nlohmann type would sort the
// keys by name.
const std::vector<std::string> kMarkerFields = {"type",
                                                "visible",
                                                "id",
                                                "channel",
                                                "target_url",
                                                "target_thumb_url",
                                                "target_low_lod_url",
                                                "width",
                                                "height",
                                                "layerCount",
                                                "layers"};

// An Action layer and an Image layer are both held to this same list, so a field that does not
// apply to a layer must still be printed, as null or a default value, and not left out.
const std::vector<std::string> kLayerFields = {"enable",
                                               "posX",
                                               "posY",
                                               "rotation",
                                               "inclinaison",
                                               "elevation",
                                               "width",
                                               "height",
                                               "type",
                                               "image",
                                               "image_lod0",
                                               "isChromakey",
                                               "chromaKeyColor",
                                               "chromaKeyTolerance",
                                               "zip1",
                                               "zip2",
                                               "GUID",
                                               "bddId",
                                               "videoWidth",
                                               "videoHeight",
                                               "url",
                                               "action",
                                               "autoplay",
                                               "loop",
                                               "jeu_CodeErreur",
                                               "jeu_strErreur",
                                               "jeu_imageAGratter",
                                               "jeu_rejouer",
                                               "jeu_reglement",
                                               "jeu_optin",
                                               "jeu_status",
                                               "jeu_tirage",
                                               "jeu_id",
                                               "jeu_name",
                                               "jeu_reward_msg",
                                               "jeu_link_of_reward",
                                               "jeu_source_gagne",
                                               "jeu_thumb",
                                               "jeu_token",
                                               "jeu_recupMailTirage",
                                               "jeu_source_perdu",
                                               "jeu_thumb_perdu",
                                               "jeu_data_email",
                                               "jeu_data_email_oblig",
                                               "jeu_data_nom",
                                               "jeu_data_nom_oblig",
                                               "jeu_data_prenom",
                                               "jeu_data_prenom_oblig",
                                               "jeu_data_societe",
                                               "jeu_data_societe_oblig",
                                               "jeu_data_telephone",
                                               "jeu_data_telephone_oblig",
                                               "jeu_data_datenaissance",
                                               "jeu_data_datenaissance_oblig",
                                               "jeu_data_extrafield",
                                               "jeu_data_extrafield_oblig",
                                               "jeu_data_str_extrafield",
                                               "son_source"};

// The input file is fed to the process as standard input. Tests that pass a file name as argument
// can give /dev/null here.
ToolRun runTool(const std::vector<std::string>& args, const fs::path& input,
                const TempFolder& folder) {
    return testing::runKorvelTool(args, input, folder.path());
}

// For an ordered_json the items come in the order of the parsed text, which is what makes the
// comparison with the field lists a check of order.
std::vector<std::string> keys(const Json& object) {
    std::vector<std::string> names;
    for (const auto& [key, value] : object.items())
        names.push_back(key);
    return names;
}

// getline drops the line ends, so "a\n" and "a" both give one entry and an empty text gives none.
// A test that cares about the final newline has to look at the raw text.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

struct Checked {
    int status;
    std::string out;
    std::string err;
};

// The "-" makes checkContent read from the given stream and not from a file. Output and errors are
// collected separately, so a test can tell which stream a message went to.
Checked checkText(const std::string& text) {
    std::istringstream in(text);
    std::ostringstream out;
    std::ostringstream err;
    const int status = checkContent("-", in, out, err);
    return {status, out.str(), err.str()};
}

TEST(CheckContentTest, PrintsEveryFieldInDeclaredOrder) {
    // French number formatting uses a decimal comma. Under this locale, a conversion that follows
    // the locale would stop at the point in "12.5", or print a comma into the JSON. The assertion
    // keeps the test from passing on a machine where the locale is not installed and nothing would
    // be proved.
    FrenchLocale locale;
    ASSERT_TRUE(locale.active()) << "fr_FR.UTF-8 is missing: run scripts/install-deps";
    // The first layer relies on the fixture's default placement, while the second spells out its
    // own, so the expected numbers below can be traced to this text.
    const auto checked = checkText(testing::describe(
        R"({"nb_layouts":2,"layouts":[)" +
        testing::layout(R"({"id":"1","type":{"format":"Action"},"file":{"action":"https://a"}})") +
        "," +
        testing::layout(R"({"id":"2","type":{"format":"Image"},"file":{"source":"S"}})",
                        R"({"inclinaison":"0","elevation":"0.5","positionX_percent":"12.5",)"
                        R"("positionY_percent":"0","rotation":"30","width_percent":"1",)"
                        R"("height_percent":"1"})") +
        "]}"));
    // A failed check prints no record, so going on to parse the output would only hide the real
    // error message.
    ASSERT_EQ(checked.status, 0) << checked.err;
    const Json marker = Json::parse(checked.out);
    EXPECT_EQ(keys(marker), kMarkerFields);
    // The id 101 and the width 210 are not in the text above; they come from the describe()
    // fixture.
    EXPECT_EQ(marker["id"], "101");
    EXPECT_EQ(marker["width"], 210);
    EXPECT_EQ(marker["layerCount"], 2);
    EXPECT_EQ(marker["visible"], false);
    ASSERT_EQ(marker["layers"].size(), 2u);
    for (const Json& layer : marker["layers"])
        EXPECT_EQ(keys(layer), kLayerFields);

    const Json& image = marker["layers"][1];
    EXPECT_EQ(image["type"], "Image");
    // Absent values do not all print alike: these two and GUID are null, while zip1 is an empty
    // string.
    EXPECT_TRUE(image["image_lod0"].is_null());
    EXPECT_TRUE(image["jeu_strErreur"].is_null());
    EXPECT_EQ(image["zip1"], "");
    EXPECT_EQ(image["GUID"], nullptr);
    // The percentage becomes a fraction, 12.5 / 100 = 0.125. That value is exact in binary, so
    // plain equality is enough.
    EXPECT_EQ(image["posX"], 0.125);
    EXPECT_EQ(image["elevation"], 0.5);
    // The sign is turned round on the way through: "30" in the description is printed as -30.
    EXPECT_EQ(image["rotation"], -30);
    EXPECT_EQ(image["enable"], true);
    EXPECT_EQ(image["jeu_data_email_oblig"], false);

    // The log goes to the error stream, the record alone to the output.
    EXPECT_EQ(lines(checked.err), std::vector<std::string>{"[info] reading Action"});
    // The newline is checked on the raw text because lines() would hide its absence.
    EXPECT_EQ(checked.out.back(), '\n');
    EXPECT_EQ(checked.out.find("reading"), std::string::npos);
}

TEST(CheckContentTest, AFailedParseGivesOneErrorLineWithTheKeyPath) {
    // Each case pairs an input with its expected last error line. Indexes in the path count from
    // zero, so the bad rotation in the second layout is reported under layouts[1]. The third case
    // quotes the JSON library's own message in full, so a library release that rewords it will
    // fail here.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {testing::describe(R"({"nb_layouts":2,"layouts":[)" + testing::layout("{}") + "," +
                           testing::layout("{}", R"({"inclinaison":"0","elevation":"0",)"
                                                 R"("positionX_percent":"0",)"
                                                 R"("positionY_percent":"0","rotation":"x"})") +
                           "]}"),
         "error: data/layouts[1]/infos/rotation: \"x\" is not a decimal number"},
        {testing::oneLayer(R"({"type":{"format":"Jeu"},"game":{"statut":"gagne",)"
                           R"("data_collect":"none"}})"),
         "error: data/layouts[0]/content/game/data_collect/email: read through a string, not an "
         "object"},
        {"{\"a\":\n",
         "error: malformed JSON: parse error at line 2, column 1: syntax error while parsing value "
         "- unexpected "
         "end of input; expected '[', '{', or a literal"},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        const auto checked = checkText(text);
        EXPECT_EQ(checked.status, 1);
        // Nothing may be printed even when an earlier layer was fine, as in the first case, where
        // only the second layout is bad.
        EXPECT_EQ(checked.out, "");
        // Log lines may come before the error, so only the last line is compared with the expected
        // text.
        const auto errLines = lines(checked.err);
        // Calling back() on an empty vector is undefined, so the test has to stop here if nothing
        // was written.
        ASSERT_FALSE(errLines.empty());
        EXPECT_EQ(errLines.back(), expected);
        // The first and the last occurrence are the same one, which means the error is reported
        // once. The comparison above has already shown that there is at least one.
        EXPECT_EQ(checked.err.find("error:"), checked.err.rfind("error:"));
    }
}

TEST(CheckContentTest, AnUnreadableInputExitsWithTwo) {
    TempFolder folder;
    std::istringstream none;
    // The second path is a directory: it exists but holds no text to read, so testing for
    // existence alone would not be enough to give status 2.
    for (const fs::path& path : {folder / "missing.json", folder.path()}) {
        SCOPED_TRACE(path.string());
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(checkContent(path.string(), none, out, err), 2);
        EXPECT_EQ(out.str(), "");
        EXPECT_NE(err.str().find("cannot read " + path.string()), std::string::npos) << err.str();
    }
}

TEST(KorvelToolTest, ChecksEverySampleDescription) {
    ASSERT_FALSE(testing::korvelBuildDir().empty())
        << "KORVEL_BUILD_DIR is not set (run through ctest)";
    const fs::path content = testing::korvelBuildDir() / "sample-content";
    // The samples are read only if this file is there; its absence stops the test before any
    // folder is listed.
    ASSERT_TRUE(fs::exists(content / ".complete")) << "no sample content in " << content;
    TempFolder folder;
    std::vector<fs::path> descriptions;
    for (const char* kind : {"markers", "cardholders"}) {
        for (const auto& entry : fs::directory_iterator(content / kind))
            descriptions.push_back(entry.path());
    }
    // Without a minimum, empty sample folders would leave the loop below with nothing to do and
    // the test would pass.
    ASSERT_GE(descriptions.size(), 10u);
    for (const fs::path& description : descriptions) {
        SCOPED_TRACE(description.string());
        const ToolRun run = runTool({"check-content", description.string()}, "/dev/null", folder);
        ASSERT_EQ(run.status, 0) << run.err;
        const Json marker = Json::parse(run.out);
        // The source is parsed again without the tool, so the record is compared with the
        // description itself and not with stored results.
        const Json source = Json::parse(std::ifstream(description));
        EXPECT_EQ(marker["id"], source["id"]);
        EXPECT_EQ(marker["layerCount"], source["data"]["nb_layouts"]);
        // The declared count and the real number of layers are checked separately. This one has to
        // be an assertion, because the loop uses the same index for both arrays.
        ASSERT_EQ(marker["layers"].size(), source["data"]["layouts"].size());
        for (std::size_t i = 0; i < marker["layers"].size(); ++i) {
            const Json& layer = marker["layers"][i];
            const Json& layout = source["data"]["layouts"][i];
            EXPECT_EQ(layer["type"], layout["content"]["type"]["format"]);
            EXPECT_EQ(layer["bddId"], layout["content"]["id"]);
            EXPECT_EQ(layer["enable"], true);
        }
        // A sample fails if this word turns up in its log, even when the tool ended with status 0.
        EXPECT_EQ(run.err.find("VIDE"), std::string::npos) << run.err;
    }
}

TEST(KorvelToolTest, ReadsStandardInputAndReportsFailuresByStatus) {
    ASSERT_FALSE(testing::korvelBuildDir().empty())
        << "KORVEL_BUILD_DIR is not set (run through ctest)";
    TempFolder folder;
    const fs::path input = folder / "description.json";
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the tool starts. The description announces one layout and supplies none.
    std::ofstream(input) << R"({"id":"7","data":{"nb_layouts":1,"layouts":[]}})";

    const ToolRun failed = runTool({"check-content", "-"}, input, folder);
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.out, "");
    // The whole error stream is compared, so this failure must not be accompanied by any log line.
    EXPECT_EQ(failed.err, "error: data/layouts[0]: missing layout (\"nb_layouts\" is 1)\n");

    // Opening the file again empties it first, so the new text replaces the old. With no data at
    // all the description is accepted, unlike the one above whose count is not met.
    std::ofstream(input) << R"({"id":"7"})";
    const ToolRun passed = runTool({"check-content", "-"}, input, folder);
    EXPECT_EQ(passed.status, 0) << passed.err;
    EXPECT_EQ(Json::parse(passed.out)["id"], "7");

    const ToolRun missing =
        runTool({"check-content", (folder / "nope.json").string()}, input, folder);
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("nope.json"), std::string::npos);

    // A shortened command name is not accepted. It shares status 2 with the unreadable file, so
    // the usage text is what tells the two apart.
    const ToolRun usage = runTool({"check"}, input, folder);
    EXPECT_EQ(usage.status, 2);
    EXPECT_NE(usage.err.find("usage: korvel-tool check-content FILE|-"), std::string::npos);
}

}  // namespace
}  // namespace korvel
