/*
 * Pins down how JSON text becomes a tree and how that tree is read: key order, repeated keys, text
 * and number values, absent nodes, errors and depth. The tests parse a literal with
 * JsonDocument::parse, take root() and walk down with operator[] while the document is still in
 * scope. Two outcomes are kept apart: a step to a missing key or index gives an absent node that
 * still knows its path, while a step that does not fit the kind of the value throws JsonError with
 * the path of that step. A text that cannot be parsed throws the same type with an empty path.
 */
#include "content/json_document.h"

#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <vector>

#include "content/json_error.h"
#include "french_locale.h"

namespace korvel {
namespace {

using testing::FrenchLocale;

// Reads the names by position through size() and keyAt(), so the result shows the order the node
// itself exposes, with no lookup by name involved.
std::vector<std::string> keys(const JsonNode& node) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < node.size(); ++i)
        names.push_back(node.keyAt(i));
    return names;
}

TEST(JsonDocumentTest, ObjectsKeepTheirKeysInDocumentOrder) {
    // The names are deliberately out of order: a container that sorts its keys would put "a" first
    // and fail at names[0].
    const auto document = JsonDocument::parse(R"({"zip2":1,"autoplay":2,"zip1":3,"a":4,"b":5,)"
                                              R"("c":6,"d":7,"e":8,"f":9,"g":10,"h":11,"i":12,)"
                                              R"("j":13,"k":14,"l":15,"m":16,"n":17,"o":18})");
    const auto names = keys(document.root());
    ASSERT_EQ(names.size(), 18u);
    EXPECT_EQ(names[0], "zip2");
    EXPECT_EQ(names[1], "autoplay");
    EXPECT_EQ(names[2], "zip1");
    EXPECT_EQ(names[17], "o");
}

TEST(JsonDocumentTest, ARepeatedKeyKeepsItsFirstPlaceAndItsLastValue) {
    // Past the size where members get an index, and below it.
    std::string many = "{";
    // Gives 20 distinct keys, k0 to k19. The two repeats added below must replace values, so the
    // size stays 20 and does not become 22.
    for (int i = 0; i < 20; ++i)
        many += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    // The loop leaves a comma at the end, so another member has to follow for the text to be valid
    // JSON.
    many += R"("k3":"again","k19":{"x":1}})";
    for (const std::string& text : {std::string(R"({"a":1,"b":2,"a":{"c":3}})"), many}) {
        SCOPED_TRACE(text);
        const auto document = JsonDocument::parse(text);
        const JsonNode root = document.root();
        // The size tells the two inputs apart: the short text has two distinct keys, the long one
        // twenty.
        if (root.size() == 2) {
            EXPECT_EQ(keys(root), (std::vector<std::string>{"a", "b"}));
            // The first "a" is the number 1, so reading "c" below it works only if the later
            // object took its place.
            EXPECT_EQ(root["a"]["c"].text(), "3");
        } else {
            ASSERT_EQ(root.size(), 20u);
            EXPECT_EQ(root.keyAt(3), "k3");
            EXPECT_EQ(root["k3"].text(), "again");
            EXPECT_EQ(root["k19"]["x"].text(), "1");
        }
    }
}

TEST(JsonDocumentTest, ValuesReadAsTheirWrittenTextWhateverTheLocale) {
    FrenchLocale locale;
    // Stops here when the locale is missing, because under a locale with a decimal point the
    // checks below would pass without proving anything.
    ASSERT_TRUE(locale.active()) << "fr_FR.UTF-8 is missing: run scripts/install-deps";
    const auto document = JsonDocument::parse(
        R"({"a":12.50,"b":-0.25e-3,"c":1E+2,"d":42,"e":-7,"f":true,"g":false,"h":"12,5",)"
        R"("i":"caf\u00e9 \"x\"","j":null,"k":[1],"l":{},"m":18446744073709551615})");
    const JsonNode root = document.root();
    const std::vector<std::pair<const char*, std::optional<std::string>>> cases = {
        {"a", "12.50"},
        {"b", "-0.25e-3"},
        {"c", "1E+2"},
        {"d", "42"},
        {"e", "-7"},
        {"f", "true"},
        {"g", "false"},
        {"h", "12,5"},
        {"i", "café \"x\""},
        {"j", std::nullopt},
        {"k", ""},
        {"l", ""},
        {"m", "18446744073709551615"},
        {"absent", std::nullopt},
    };
    for (const auto& [key, text] : cases) {
        SCOPED_TRACE(key);
        // Null and absent values have no text, while arrays and objects give an empty one. Numbers
        // keep their spelling: 12.50 keeps its last zero, and 18446744073709551615 keeps every
        // digit, which a double could not hold.
        EXPECT_EQ(root[key].text(), text);
    }
    EXPECT_DOUBLE_EQ(root["a"].number(), 12.5);
    EXPECT_DOUBLE_EQ(root["c"].number(), 100.0);
    // The text "12,5" counts as 0 although the active C locale would read it as twelve and a half.
    // The boolean true also gives 0, not 1.
    EXPECT_DOUBLE_EQ(root["h"].number(), 0.0);
    EXPECT_DOUBLE_EQ(root["f"].number(), 0.0);
    EXPECT_DOUBLE_EQ(root["k"].number(), 0.0);
}

TEST(JsonDocumentTest, ReadingBelowAnAbsentNodeGivesAbsentWithItsPath) {
    const auto document = JsonDocument::parse(R"({"data":{"layouts":[{"infos":null}]}})");
    const JsonNode root = document.root();
    // "infos" is null here, and a step below null behaves like a step below a missing key: no
    // exception, just an absent node.
    const JsonNode deep = root["data"]["layouts"][0]["infos"]["rotation"];
    EXPECT_TRUE(deep.isAbsent());
    EXPECT_EQ(deep.text(), std::nullopt);
    EXPECT_EQ(deep.path(), "data/layouts[0]/infos/rotation");
    const JsonNode missing = root["data"]["layouts"][3]["content"]["file"];
    // An absent node also answers true to isNull(), so isNull() alone does not tell a missing
    // value from a written null.
    EXPECT_TRUE(missing.isNull());
    EXPECT_EQ(missing.size(), 0u);
    EXPECT_EQ(missing.path(), "data/layouts[3]/content/file");
    EXPECT_EQ(root["nothing"]["below"][1].path(), "nothing/below[1]");
}

TEST(JsonDocumentTest, ReadingThroughAValueOfAnotherKindFails) {
    const auto document = JsonDocument::parse(R"({"content":"text","list":[1],"n":1,"o":{}})");
    const JsonNode root = document.root();
    // The reads are wrapped in lambdas so that they throw inside the try block below and not while
    // the table is built.
    const std::vector<std::pair<std::function<void()>, std::string>> cases = {
        {[&] { (void)root["content"]["type"]; }, "content/type"},
        {[&] { (void)root["list"]["0"]; }, "list/0"},
        {[&] { (void)root["n"][0]; }, "n[0]"},
        {[&] { (void)root["o"][0]; }, "o[0]"},
    };
    for (const auto& [read, path] : cases) {
        SCOPED_TRACE(path);
        try {
            read();
            ADD_FAILURE() << "no error";
        } catch (const JsonError& error) {
            // The path ends with the step that was refused, so "n[0]" names the index tried on the
            // number and not just "n".
            EXPECT_EQ(error.path(), path);
        }
    }
}

TEST(JsonDocumentTest, MalformedTextsAreRefused) {
    // The last entry passes its length, 8, to keep the NUL byte after the seven characters of
    // {"a":1}; without the length the string would end before it and be valid JSON.
    for (const std::string& text : std::vector<std::string>{
             "", " ", "{", "}", R"({"a":})", "[1,]", R"({"a":1,})", "{} {}", "nul", "01", "1.",
             "\"\xc3\x28\"", R"("\ud800")", "1e400", "{'a':1}", std::string("{\"a\":1}\0", 8)}) {
        SCOPED_TRACE(text);
        try {
            (void)JsonDocument::parse(text);
            ADD_FAILURE() << "accepted";
        } catch (const JsonError& error) {
            EXPECT_EQ(error.path(), "");
            EXPECT_FALSE(error.reason().empty());
        }
    }
}

TEST(JsonDocumentTest, NestingStopsAtTheDepthLimit) {
    const std::size_t limit = JsonDocument::kMaxDepth;
    const auto nested = [](std::size_t depth) {
        // A depth of 2 gives "[[]]", so the text is well formed and only its depth can make it
        // fail.
        return std::string(depth, '[') + std::string(depth, ']');
    };
    EXPECT_NO_THROW((void)JsonDocument::parse(nested(limit)));
    EXPECT_THROW((void)JsonDocument::parse(nested(limit + 1)), JsonError);
    EXPECT_THROW((void)JsonDocument::parse(std::string(100000, '[')), JsonError);
}

TEST(JsonDocumentTest, NodesStayValidWhenTheDocumentMoves) {
    auto first = JsonDocument::parse(R"({"a":{"b":"c"}})");
    const JsonValue* root = &first.rootValue();
    const JsonDocument moved = std::move(first);
    // The same address in a different JsonDocument object shows that the root value is not stored
    // inside the document object, which is why a move leaves pointers to it valid.
    EXPECT_EQ(&moved.rootValue(), root);
    EXPECT_EQ(moved.root()["a"]["b"].text(), "c");
}

}  // namespace
}  // namespace korvel
