/*
 * Replays scripted finger events into a test world and checks which move the InputManager
 * component ends up holding. A table row lists frames run before the component exists, frames run
 * after it, and the kind, start, magnitude, delta and log lines expected at the end. The
 * parameterised test reports a whole frame, steps the world once, and goes on to the next frame;
 * it compares only after the last one. Two separate tests cover InputManager::Instance, the lookup
 * of a world's recogniser.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "interaction/case_name.h"
#include "interaction/drag_move.h"
#include "interaction/input_manager.h"
#include "interaction/pinch_move.h"
#include "support/test_world.h"

namespace korvel {
namespace {

using testing::TestWorld;

// What the host reports during one frame.
struct FingerEvent {
    enum Kind { Down, Move, Up } kind;
    std::uint64_t finger;
    Vector2 position;
};
using Frame = std::vector<FingerEvent>;

// None covers both an empty current move and a move of neither known type, see kindOf.
enum class Kind { None, Drag, Pinch };

struct RecogniserCase {
    const char* name;
    // Frames run before the recogniser exists (fingers already down when it starts).
    std::vector<Frame> before;
    std::vector<Frame> frames;
    Kind kind;
    // An empty optional leaves that value unchecked in the row. None of the three is looked at
    // when no move is left.
    std::optional<Vector2> start;
    std::optional<float> magnitude;
    std::optional<Vector2> delta;
    // Compared whole and in order with the captured lines that contain "MOVE", so an extra or a
    // missing line fails the row.
    std::vector<std::string> log;
};

// Passes the events on in their listed order without stepping the world, so two fingers put down
// in one frame are both reported before the next step.
void report(World& world, const Frame& frame) {
    for (const FingerEvent& e : frame) {
        switch (e.kind) {
            case FingerEvent::Down:
                world.input().touchDown(e.finger, e.position);
                break;
            case FingerEvent::Move:
                world.input().touchMove(e.finger, e.position);
                break;
            case FingerEvent::Up:
                world.input().touchUp(e.finger, e.position);
                break;
        }
    }
}

// A null move fails both casts and gives None, so callers need no check of their own.
Kind kindOf(const Move* move) {
    if (dynamic_cast<const PinchMove*>(move))
        return Kind::Pinch;
    if (dynamic_cast<const DragMove*>(move))
        return Kind::Drag;
    return Kind::None;
}

constexpr auto D = FingerEvent::Down;
constexpr auto M = FingerEvent::Move;
constexpr auto U = FingerEvent::Up;

// A pinch starts at the first finger minus half the spacing: with fingers at x 100 and 400 that is
// 100 - 150 = -50. Its magnitude is the old spacing minus the new one: 300 - 250 = 50, and
// negative when the fingers spread. When a drag is replaced, the dragged position counts: 120 -
// (300 - 120) / 2 = 30. Creation is logged with the first finger's position, the end with the
// move's start. An empty frame is a step without new events.
const RecogniserCase kCases[] = {
    {"spread change of a pinch is its magnitude",
     {},
     {{{D, 1, {100, 400}}, {D, 2, {400, 400}}}, {{M, 1, {125, 400}}, {M, 2, {375, 400}}}},
     Kind::Pinch,
     Vector2{-50, 400},
     50.0f,
     {},
     {"CREATE NEW PINCH MOVE(100.0, 400.0)"}},
    {"fingers spreading give a negative magnitude",
     {},
     {{{D, 1, {200, 400}}, {D, 2, {300, 400}}}, {{M, 1, {150, 400}}, {M, 2, {350, 400}}}},
     Kind::Pinch,
     {},
     -100.0f,
     {},
     {"CREATE NEW PINCH MOVE(200.0, 400.0)"}},
    {"a pinch starts half the spacing beyond the first finger",
     {},
     {{{D, 1, {100, 100}}, {D, 2, {300, 100}}}},
     Kind::Pinch,
     Vector2{0, 100},
     {},
     {},
     {"CREATE NEW PINCH MOVE(100.0, 100.0)"}},
    {"one finger makes a drag that follows its movement",
     {},
     {{{D, 1, {100, 100}}}, {{M, 1, {130, 110}}}},
     Kind::Drag,
     Vector2{100, 100},
     {},
     Vector2{30, 10},
     {"CREATE NEW MOVE(100.0, 100.0)"}},
    {"a second finger replaces a drag",
     {},
     {{{D, 1, {100, 100}}}, {{M, 1, {120, 100}}}, {{D, 2, {300, 100}}}},
     Kind::Pinch,
     Vector2{30, 100},
     {},
     {},
     {"CREATE NEW MOVE(100.0, 100.0)", "CREATE NEW PINCH MOVE(120.0, 100.0)"}},
    {"lifting one finger keeps the pinch, its delta following the other",
     {},
     {{{D, 1, {100, 100}}, {D, 2, {300, 100}}}, {{U, 2, {300, 100}}}, {}, {{M, 1, {90, 140}}}},
     Kind::Pinch,
     Vector2{0, 100},
     {},
     Vector2{-10, 40},
     {"CREATE NEW PINCH MOVE(100.0, 100.0)"}},
    {"a finger down before the recogniser starts makes no drag",
     {{{D, 1, {100, 100}}}},
     {{{M, 1, {150, 100}}}, {{M, 1, {200, 100}}}},
     Kind::None,
     {},
     {},
     {},
     {}},
    {"the same finger put down again makes a drag",
     {{{D, 1, {100, 100}}}},
     {{{U, 1, {100, 100}}}, {}, {{D, 1, {50, 60}}}},
     Kind::Drag,
     Vector2{50, 60},
     {},
     {},
     {"CREATE NEW MOVE(50.0, 60.0)"}},
    {"lifting every finger ends the move",
     {},
     {{{D, 1, {100, 100}}}, {{M, 1, {130, 110}}}, {{U, 1, {130, 110}}}, {}},
     Kind::None,
     {},
     {},
     {},
     {"CREATE NEW MOVE(100.0, 100.0)", "ENDED MOVEDragMove (100.0, 100.0)"}},
    {"an ended pinch is logged with its start position",
     {},
     {{{D, 1, {100, 100}}, {D, 2, {300, 100}}}, {{U, 1, {100, 100}}, {U, 2, {300, 100}}}, {}},
     Kind::None,
     {},
     {},
     {},
     {"CREATE NEW PINCH MOVE(100.0, 100.0)", "ENDED MOVEPinchMove (0.0, 100.0)"}},
    {"three fingers change nothing",
     {},
     {{{D, 1, {100, 100}}},
      {{D, 2, {200, 100}}, {D, 3, {300, 100}}},
      {{M, 1, {0, 0}}, {M, 2, {0, 0}}, {M, 3, {0, 0}}}},
     Kind::Drag,
     Vector2{100, 100},
     {},
     Vector2{0, 0},
     {"CREATE NEW MOVE(100.0, 100.0)"}},
};

class RecogniserTest : public ::testing::TestWithParam<RecogniserCase> {};

TEST_P(RecogniserTest, FollowsTheFingers) {
    const RecogniserCase& c = GetParam();
    TestWorld w;
    for (const Frame& frame : c.before) {
        report(w.world(), frame);
        w.step();
    }
    // Added only now, so fingers put down in the earlier frames are already down when the
    // recogniser first runs.
    auto& recogniser = w->createNode("InputManager").addComponent<InputManager>();
    for (const Frame& frame : c.frames) {
        report(w.world(), frame);
        w.step();
    }
    // The recogniser keeps ownership; this pointer is only borrowed for the checks.
    const Move* move = recogniser.currentMove.get();
    EXPECT_EQ(kindOf(move), c.kind);
    if (move) {
        // A move that is still held must be a running one, whichever row it comes from.
        EXPECT_EQ(move->Status(), MoveStatus::STARTED);
        if (c.start) {
            EXPECT_FLOAT_EQ(move->GetStartPosition().x, c.start->x);
            EXPECT_FLOAT_EQ(move->GetStartPosition().y, c.start->y);
        }
        if (c.magnitude) {
            EXPECT_FLOAT_EQ(move->Magnitude(), *c.magnitude);
        }
        if (c.delta) {
            EXPECT_FLOAT_EQ(move->Delta().x, c.delta->x);
            EXPECT_FLOAT_EQ(move->Delta().y, c.delta->y);
        }
    }
    std::vector<std::string> moves;
    // Other parts of the world may log too, so only lines about moves are collected.
    for (const auto& line : w.log().lines()) {
        if (line.message.find("MOVE") != std::string::npos)
            moves.push_back(line.message);
    }
    EXPECT_EQ(moves, c.log) << w.log().text();
}

INSTANTIATE_TEST_SUITE_P(Moves, RecogniserTest, ::testing::ValuesIn(kCases), testing::CaseName());

TEST(InputManagerInstance, FindsTheSceneRecogniserAgainAfterItWasDestroyed) {
    TestWorld w;
    EXPECT_EQ(InputManager::Instance(w.world()), nullptr);
    Node& first = w->createNode("first");
    auto& one = first.addComponent<InputManager>();
    EXPECT_EQ(InputManager::Instance(w.world()), &one);
    auto& two = w->createNode("second").addComponent<InputManager>();
    EXPECT_EQ(InputManager::Instance(w.world()), &one) << "the stored one is kept while it lives";
    // From here on `one` refers to a component of a destroyed node and must not be used. The
    // lookup has to drop it and find `two`.
    w->destroy(first);
    w.step();
    EXPECT_EQ(InputManager::Instance(w.world()), &two);
}

TEST(InputManagerInstance, NeverAnswersWithAnotherWorldsRecogniser) {
    TestWorld a;
    auto& ofA = a->createNode("InputManager").addComponent<InputManager>();
    EXPECT_EQ(InputManager::Instance(a.world()), &ofA);
    // The first world is still alive and its recogniser has just been looked up, so an answer
    // remembered across worlds would show up here as &ofA instead of null.
    TestWorld b;
    EXPECT_EQ(InputManager::Instance(b.world()), nullptr);
}

}  // namespace
}  // namespace korvel
