/*
 * Checks how recognised text, confidences and word boxes are matched by position and filtered by a
 * minimum confidence. Each table row gives the three inputs and the expected text, frames and log
 * lines, so one call is judged on all its results.
 */
#include "ocr/confident_words.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace korvel {
namespace {

using ::testing::ElementsAre;

// The boxes differ in every number, so a frame paired with the wrong word cannot pass unnoticed.
constexpr WordBox kA{1, 2, 3, 4};
constexpr WordBox kB{10, 20, 30, 40};
constexpr WordBox kC{5, 6, 7, 8};

TEST(ConfidentWordsTest, KeepsWordsFromSixtyAndPairsOnlyPositionsPresentEverywhere) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<int> confidences;
        std::vector<WordBox> boxes;
        std::string kept;
        std::vector<WordBox> frames;
        std::vector<std::string> logged;
    };
    // In the first case, 59 drops World and its box kB but still logs it, while 60 is just enough
    // for Hello. Each kept word is followed by a space, the last one too. When lists differ in
    // length, text and log need a word, a confidence and a box, but a confident box is framed even
    // without a word.
    const Case cases[] = {
        {"sixty kept, fifty-nine logged only",
         "Hello World\nmail@x.fr\n",
         {60, 59, 95},
         {kA, kB, kC},
         "Hello mail@x.fr ",
         {kA, kC},
         {"Hello -> 60", "World -> 59", "mail@x.fr -> 95"}},
        {"fewer words than boxes frames the confident boxes",
         "One",
         {90, 80},
         {kA, kB},
         "One ",
         {kA, kB},
         {"One -> 90"}},
        {"fewer confidences than boxes pairs only the first",
         "One Two",
         {90},
         {kA, kB},
         "One ",
         {kA},
         {"One -> 90"}},
        {"no confidences at all", "One Two", {}, {kA, kB}, "", {}, {}},
        {"no boxes", "One Two", {90, 90}, {}, "", {}, {}},
        {"nothing confident", "a b", {10, 20}, {kA, kB}, "", {}, {"a -> 10", "b -> 20"}},
        {"empty pieces dropped",
         "  a \n\n b ",
         {70, 70},
         {kA, kB},
         "a b ",
         {kA, kB},
         {"a -> 70", "b -> 70"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ConfidentWords result = confidentWords(c.text, c.confidences, c.boxes, 60);
        EXPECT_EQ(result.text, c.kept);
        EXPECT_EQ(result.frames, c.frames);
        EXPECT_EQ(result.logLines, c.logged);
    }
}

}  // namespace
}  // namespace korvel
