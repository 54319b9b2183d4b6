/*
 * Drives toggles, sliders, scrollbars, scroll views, input fields and aspect fitters, mostly
 * through simulated touches and typing, and checks their values, layout and notifications. The
 * scene structs build on one another: the base one supplies an event system and touch helpers that
 * step the world after each input, and the others add a ready-made control. Callbacks record what
 * was notified, so tests can check the order and number of changes as well as the final state.
 * Controls given bad numbers or empty rectangles must keep a usable value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/ui/aspect_ratio_fitter.h"
#include "engine/ui/event_system.h"
#include "engine/ui/image.h"
#include "engine/ui/input_field.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/scrollbar.h"
#include "engine/ui/slider.h"
#include "engine/ui/toggle.h"
#include "engine/ui/toggle_group.h"
#include "engine_ui/ui_scene.h"

namespace korvel {
namespace {

using testing::OverlayScene;
using testing::pixels;
using testing::RectLayout;
using testing::rectOf;

struct ControlScene : OverlayScene {
    ControlScene() { w->createNode("EventSystem").addComponent<EventSystem>(); }

    // Puts an Image on the control's own node before the control itself. A toggle's check mark is
    // therefore a second image, on a child node.
    template <class T>
    T& control(const std::string& name, const RectLayout& layout, Node* parent = nullptr) {
        Node& n = add(name, layout, parent);
        n.addComponent<Image>();
        return n.addComponent<T>();
    }
    // All helpers use touch id 1, so press, moveTo and release form one gesture and have to be
    // called in that order. Each steps the world, so the control has handled the input by the time
    // a test reads it.
    void press(Vector2 at) {
        w->input().touchDown(1, at);
        w.step();
    }
    void moveTo(Vector2 at) {
        w->input().touchMove(1, at);
        w.step();
    }
    void release(Vector2 at) {
        w->input().touchUp(1, at);
        w.step();
    }
    void tap(Vector2 at) {
        press(at);
        release(at);
    }
};

// Three 100-unit toggles side by side in one group. The callbacks capture this, so a row must not
// be copied or moved once built.
struct ToggleRow {
    ControlScene s;
    ToggleGroup* group = nullptr;
    std::vector<Toggle*> toggles;
    std::vector<std::string> changes;

    explicit ToggleRow(bool allowSwitchOff) {
        Node& row = s.add("row", pixels(0, 0, 300, 100));
        group = &row.addComponent<ToggleGroup>();
        group->allowSwitchOff = allowSwitchOff;
        for (int i = 0; i < 3; ++i) {
            auto& t = s.control<Toggle>("t" + std::to_string(i),
                                        pixels(100.0f * static_cast<float>(i), 0, 100, 100), &row);
            // Bound before the toggle joins the group, so changes during setup are recorded too.
            // Tests that expect a toggle to start on clear the list first.
            t.onValueChanged.add([this, i](bool on) {
                changes.push_back(std::to_string(i) + (on ? " on" : " off"));
            });
            Node& mark = s.add("mark", pixels(0, 0, 10, 10), &t.node());
            t.graphic = &mark.addComponent<Image>();
            t.setGroup(group);
            toggles.push_back(&t);
        }
        s.w.step();
    }
    std::vector<bool> states() const {
        std::vector<bool> out;
        for (const Toggle* t : toggles)
            out.push_back(t->isOn());
        return out;
    }
};

TEST(ToggleGroup, AtMostOneToggleIsOnAndAClickCannotSwitchItOffUnlessAllowed) {
    ToggleRow row(false);
    EXPECT_EQ(row.states(), (std::vector<bool>{true, false, false})) << "the group starts one";
    row.changes.clear();
    row.s.tap({150, 50});
    EXPECT_EQ(row.states(), (std::vector<bool>{false, true, false}));
    // x = 150 lies in the second toggle, which covers 100 to 200. The old toggle reports off
    // before the new one reports on.
    EXPECT_EQ(row.changes, (std::vector<std::string>{"0 off", "1 on"}));
    row.s.tap({150, 50});
    EXPECT_EQ(row.states(), (std::vector<bool>{false, true, false})) << "stays on";
    EXPECT_FALSE(row.toggles[0]->graphic->enabled());
    EXPECT_TRUE(row.toggles[1]->graphic->enabled()) << "the check mark shows the state";
}

TEST(ToggleGroup, AllowingAllOffLetsAClickSwitchTheLastOneOff) {
    ToggleRow row(true);
    EXPECT_EQ(row.states(), (std::vector<bool>{false, false, false}));
    row.s.tap({250, 50});
    row.s.tap({250, 50});
    EXPECT_EQ(row.states(), (std::vector<bool>{false, false, false}));
    // Nothing starts switched on here, so the list holds just the two taps on the third toggle.
    EXPECT_EQ(row.changes, (std::vector<std::string>{"2 on", "2 off"}));
}

TEST(ToggleGroup, SwitchingAllOffThenOneOnNotifiesEveryChange) {
    ToggleRow row(false);
    row.changes.clear();
    row.group->setAllTogglesOff();
    EXPECT_FALSE(row.group->anyTogglesOn()) << "even where the group does not allow it";
    row.group->toggles()[2]->setIsOn(true);
    EXPECT_EQ(row.changes, (std::vector<std::string>{"0 off", "2 on"}));
    // Passing false keeps the switch-off silent: the third toggle was on, yet the count of changes
    // stays at 2.
    row.group->setAllTogglesOff(false);
    EXPECT_EQ(row.changes.size(), 2u);
}

TEST(ToggleGroup, ADisabledToggleLeavesTheGroup) {
    ToggleRow row(true);
    row.toggles[1]->setEnabled(false);
    // The remaining toggles keep their order. After re-enabling, only the count is checked, not
    // where the toggle rejoins.
    EXPECT_EQ(row.group->toggles(), (std::vector<Toggle*>{row.toggles[0], row.toggles[2]}));
    row.toggles[1]->setEnabled(true);
    EXPECT_EQ(row.group->toggles().size(), 3u);
}

TEST(Slider, APressAndADragSetTheValueAlongItsDirection) {
    struct Case {
        SliderDirection direction;
        Vector2 press;
        Vector2 drag;
        float pressed;
        float dragged;
    };
    // The slider covers x 100 to 300 and y 0 to 100. A press at x = 150 is (150 - 100) / 200 =
    // 0.25, or 0.75 from right to left. Dragging to x = -40 leaves the rectangle and clamps to the
    // end. From top to bottom, y = 90 gives 1 - 0.9 = 0.1.
    const Case cases[] = {
        {SliderDirection::LeftToRight, {150, 50}, {300, 50}, 0.25f, 1.0f},
        {SliderDirection::RightToLeft, {150, 50}, {-40, 50}, 0.75f, 1.0f},
        {SliderDirection::BottomToTop, {150, 75}, {150, 0}, 0.75f, 0.0f},
        {SliderDirection::TopToBottom, {150, 75}, {150, 90}, 0.25f, 0.1f},
    };
    for (const Case& c : cases) {
        ControlScene s;
        auto& slider = s.control<Slider>("slider", pixels(100, 0, 200, 100));
        slider.direction = c.direction;
        std::vector<float> values;
        slider.onValueChanged.add([&](float v) { values.push_back(v); });
        s.press(c.press);
        EXPECT_NEAR(slider.value(), c.pressed, 1e-5f);
        s.moveTo(c.drag);
        EXPECT_NEAR(slider.value(), c.dragged, 1e-5f);
        s.release(c.drag);
        // One notification for the press and one for the drag; releasing at the same point adds
        // none.
        EXPECT_EQ(values.size(), 2u);
    }
}

TEST(Slider, ValuesStayInRangeAndNotifyOnlyWhenTheyChange) {
    ControlScene s;
    auto& slider = s.control<Slider>("slider", pixels(0, 0, 100, 20));
    slider.minValue = 0;
    slider.maxValue = 10;
    slider.wholeNumbers = true;
    std::vector<float> values;
    slider.onValueChanged.add([&](float v) { values.push_back(v); });
    // 3.4 rounds to 3 and notifies, and the 3.0 after it changes nothing. 99 is clamped to 10, NaN
    // becomes the minimum 0, and the last call is silent, which leaves three notifications.
    slider.setValue(3.4f);
    slider.setValue(3.0f);
    slider.setValue(99.0f);
    slider.setValue(std::nanf(""));
    slider.setValueWithoutNotify(7.0f);
    EXPECT_EQ(values, (std::vector<float>{3.0f, 10.0f, 0.0f}));
    EXPECT_EQ(slider.value(), 7.0f);
    EXPECT_NEAR(slider.normalizedValue(), 0.7f, 1e-6f);
    // Minimum and maximum are now equal, so a plain division by the range would have a zero
    // divisor.
    slider.maxValue = 0;
    EXPECT_EQ(slider.normalizedValue(), 0.0f) << "an empty range";
}

TEST(Slider, FillAndHandleFollowTheValue) {
    ControlScene s;
    auto& slider = s.control<Slider>("slider", pixels(0, 0, 200, 20));
    Node& fill = s.add("fill", {{0, 0}, {0, 1}, {0, 0.5f}, {}, {0, 0}}, &slider.node());
    Node& handle = s.add("handle", {{0, 0}, {0, 1}, {0.5f, 0.5f}, {}, {10, 0}}, &slider.node());
    slider.fillRect = &rectOf(fill);
    slider.handleRect = &rectOf(handle);
    slider.setValue(0.25f);
    // A quarter of the 200-unit width puts the fill's right edge at 50. The handle is 10 wide and
    // centred on that point, so its left edge is at 45.
    EXPECT_EQ(rectOf(fill).worldCorners()[2], Vector3(50, 20, 0));
    EXPECT_EQ(rectOf(handle).worldCorners()[0], Vector3(45, 0, 0));
}

TEST(Slider, ANonInteractableSliderIgnoresThePointer) {
    ControlScene s;
    auto& slider = s.control<Slider>("slider", pixels(0, 0, 100, 20));
    slider.interactable = false;
    // On an interactable slider this tap would give 0.8.
    s.tap({80, 10});
    EXPECT_EQ(slider.value(), 0.0f);
}

TEST(Scrollbar, DraggingTheHandleKeepsWhereItWasGrabbed) {
    ControlScene s;
    auto& bar = s.control<Scrollbar>("bar", pixels(0, 0, 20, 200));
    bar.setSize(0.5f);
    bar.setValue(0.0f);
    // The handle covers 0..100; grabbed at 20, moved up by 50.
    s.press({10, 20});
    EXPECT_NEAR(bar.value(), 0.0f, 1e-5f) << "a press on the handle centres it, clamped";
    s.moveTo({10, 45});
    s.moveTo({10, 70});
    // A handle of half the bar leaves 200 - 100 = 100 units of travel, so going from 20 to 70 is
    // 50 / 100 = 0.5. Centring the handle on the pointer at each move would give 0.2 instead.
    EXPECT_NEAR(bar.value(), 0.5f, 1e-5f);
    s.release({10, 70});
    bar.numberOfSteps = 3;
    bar.setValue(0.3f);
    // Three steps allow 0, 0.5 and 1, and 0.3 is nearest to 0.5.
    EXPECT_EQ(bar.value(), 0.5f);
}

// A 200x200 view over 400x600 content, joined at their top-left corners. The content overflows by
// 200 across and 400 down, so its anchored position can run from 0 to -200 in x and from 0 to 400
// in y.
struct ScrollScene : ControlScene {
    ScrollRect* scroll = nullptr;
    RectTransform* content = nullptr;

    ScrollScene() {
        Node& view = add("view", pixels(100, 100, 200, 200));
        view.addComponent<Image>();
        scroll = &view.addComponent<ScrollRect>();
        Node& c = add("content", {{0, 1}, {0, 1}, {0, 1}, {}, {400, 600}}, &view);
        content = &rectOf(c);
        scroll->content = content;
    }
};

TEST(ScrollRect, DraggingMovesTheContentWithinItsEdges) {
    ScrollScene s;
    EXPECT_EQ(s.scroll->normalizedPosition(), Vector2(0, 1)) << "top-left shown";
    s.press({200, 200});
    s.moveTo({150, 260});
    // The content follows the pointer one to one: 150 - 200 = -50 and 260 - 200 = 60.
    EXPECT_EQ(s.content->anchoredPosition(), Vector2(-50, 60));
    s.moveTo({-500, 900});
    EXPECT_EQ(s.content->anchoredPosition(), Vector2(-200, 400)) << "clamped to the far edges";
    EXPECT_EQ(s.scroll->normalizedPosition(), Vector2(1, 0));
    s.release({-500, 900});
}

TEST(ScrollRect, LockedAxesAndADisabledScrollViewDoNotMove) {
    ScrollScene s;
    s.scroll->horizontal = false;
    s.press({200, 200});
    s.moveTo({150, 260});
    s.release({150, 260});
    // The same drag as on a free view, but only its vertical 60 gets through.
    EXPECT_EQ(s.content->anchoredPosition(), Vector2(0, 60));
    s.scroll->setEnabled(false);
    s.press({200, 200});
    s.moveTo({200, 300});
    s.release({200, 300});
    EXPECT_EQ(s.content->anchoredPosition(), Vector2(0, 60));
}

TEST(ScrollRect, ADragCutByDisablingTheViewDoesNotResume) {
    ScrollScene s;
    s.press({200, 200});
    s.moveTo({180, 220});
    s.scroll->setEnabled(false);
    s.moveTo({150, 260});
    s.scroll->setEnabled(true);
    // The touch is still down when the view is enabled again, but the drag ended with the
    // disabling. Only the first move counts, -20 and 20; going on needs a new press.
    s.moveTo({100, 300});
    s.release({100, 300});
    EXPECT_EQ(s.content->anchoredPosition(), Vector2(-20, 20));
}

TEST(ScrollRect, ALinkedScrollbarMovesTheContentAndFollowsIt) {
    ScrollScene s;
    auto& bar = s.control<Scrollbar>("bar", pixels(300, 100, 20, 200));
    s.scroll->setVerticalScrollbar(&bar);
    // The handle shows the visible share of the content, 200 of 600 units.
    EXPECT_NEAR(bar.size(), 200.0f / 600.0f, 1e-5f);
    EXPECT_EQ(bar.value(), 1.0f);
    bar.setValue(0.0f);
    // The bar runs against the content's y: value 1 is the top at y = 0, and value 0 the bottom at
    // y = 400.
    EXPECT_EQ(s.content->anchoredPosition(), Vector2(0, 400)) << "bottom shown";
    bar.setValue(1.0f);
    EXPECT_EQ(s.content->anchoredPosition(), Vector2(0, 0)) << "back to the top";
    s.scroll->setVerticalNormalizedPosition(0.5f);
    // The link works both ways: a position set on the view is written back to the bar.
    EXPECT_EQ(bar.value(), 0.5f);
}

TEST(ScrollRect, ASmallContentStaysInsideTheView) {
    ScrollScene s;
    s.content->setSizeDelta({50, 50});
    s.press({200, 200});
    s.moveTo({400, -200});
    s.release({400, -200});
    // With 50 units of content in a 200-unit view the limits turn round: there are 200 - 50 = 150
    // units of free room. The drag of 200 right and 400 down stops at 150 and -150.
    EXPECT_EQ(s.content->anchoredPosition(), Vector2(150, -150));
}

TEST(Controls, ZeroSizeRectanglesNeverMoveAValue) {
    ControlScene s;
    auto& slider = s.control<Slider>("slider", pixels(0, 0, 0, 20));
    slider.setValue(0.5f);
    std::vector<float> values;
    slider.onValueChanged.add([&](float v) { values.push_back(v); });
    // The handlers are called directly, since a rectangle without width offers no area for a touch
    // to land on.
    PointerEventData press;
    press.position = {0, 10};
    slider.onPointerDown(press);
    slider.onDrag(press);
    EXPECT_EQ(slider.value(), 0.5f);
    EXPECT_TRUE(values.empty());

    Node& view = s.add("view", pixels(100, 100, 0, 0));
    auto& scroll = view.addComponent<ScrollRect>();
    scroll.content = &rectOf(s.add("content", pixels(0, 0, 0, 0), &view));
    PointerEventData drag;
    drag.position = {300, 300};
    scroll.onBeginDrag(drag);
    scroll.onDrag(drag);
    scroll.setNormalizedPosition({0.3f, 0.7f});
    const Vector2 at = scroll.normalizedPosition();
    // With no overflow there is no position between the ends, so 0.3 cannot be kept: x has to read
    // as one end, and y only has to be finite.
    EXPECT_TRUE(at.x == 0.0f || at.x == 1.0f);
    EXPECT_TRUE(std::isfinite(at.y));
}

// An input field at the bottom-left with a label stretched over it. Finished edits are collected
// in ended.
struct FieldScene : ControlScene {
    InputField* field = nullptr;
    std::vector<std::string> ended;

    explicit FieldScene(InputContentType type) {
        field = &control<InputField>("field", pixels(0, 0, 300, 40));
        field->contentType = type;
        Node& text = add("text", {{0, 0}, {1, 1}, {0.5f, 0.5f}, {}, {0, 0}}, &field->node());
        field->textComponent = &text.addComponent<Label>();
        field->onEndEdit.add([this](const std::string& t) { ended.push_back(t); });
    }
    // The world ends the edit as it tears the field down, after `ended` is gone.
    ~FieldScene() { field->onEndEdit.clear(); }
    // Typed text goes to the world's input, not to the field, so a test has to tap the field first
    // for it to arrive.
    void type(std::string_view text) {
        w->input().typeText(text);
        w.step();
    }
};

TEST(InputField, TypedTextIsFilteredByContentType) {
    struct Case {
        InputContentType type;
        const char* typed;
        const char* kept;
    };
    // Standard text loses the tab but keeps accented letters. An e-mail address loses spaces, the
    // accented letter and the second @ sign. A phone number keeps its digits, spaces and
    // punctuation and loses the letters.
    const Case cases[] = {
        {InputContentType::Standard, "Élodie Noël\t!", "Élodie Noël!"},
        {InputContentType::EmailAddress, "a b@c@d.fr é", "ab@cd.fr"},
        {InputContentType::PhoneNumber, "+33 (0)6-12.ab", "+33 (0)6-12."},
    };
    for (const Case& c : cases) {
        FieldScene s(c.type);
        s.tap({10, 10});
        ASSERT_TRUE(s.field->isFocused());
        s.type(c.typed);
        EXPECT_EQ(s.field->text(), c.kept);
        EXPECT_EQ(s.field->textComponent->text(), c.kept);
    }
}

TEST(InputField, ReturnOrAPressElsewhereEndsTheEdit) {
    FieldScene s(InputContentType::Standard);
    s.type("ignored while not focused");
    EXPECT_EQ(s.field->text(), "");
    s.tap({10, 10});
    s.type("abc");
    s.w->input().setKey(KeyCode::Backspace, true);
    s.w.step();
    // The key is let go before typing goes on, so it is no longer down when the "d" arrives.
    s.w->input().setKey(KeyCode::Backspace, false);
    s.type("d\n");
    EXPECT_FALSE(s.field->isFocused());
    // Backspace turns "abc" into "ab", then "d" is added. The newline ends the edit and is not
    // stored in the text.
    EXPECT_EQ(s.ended, std::vector<std::string>{"abd"});
    s.tap({10, 10});
    s.type("e");
    s.tap({500, 500});
    // Focusing again keeps the old text, so "e" is added to "abd".
    EXPECT_EQ(s.ended, (std::vector<std::string>{"abd", "abde"}));
}

TEST(InputField, SetTextIsFilteredAndLimited) {
    FieldScene s(InputContentType::EmailAddress);
    s.field->characterLimit = 5;
    std::vector<std::string> changes;
    s.field->onValueChanged.add([&](const std::string& t) { changes.push_back(t); });
    s.field->setText("jo hn@example.com");
    // Filtering comes before the limit: without the space, the first five characters are "john@".
    // Cutting first would leave "jo hn" and then "john".
    EXPECT_EQ(s.field->text(), "john@");
    // Setting the text it already has sends no second change.
    s.field->setText("john@");
    EXPECT_EQ(changes, std::vector<std::string>{"john@"});
}

TEST(AspectRatioFitter, FitsAndEnvelopesTheParentAndKeepsItsSizeForABadRatio) {
    struct Case {
        AspectMode mode;
        float ratio;
        Vector2 size;
    };
    // The parent is 800x600 and the ratio is width over height. At ratio 2, fitting gives 800x400,
    // while enveloping keeps the height of 600 and grows to 1200 wide. At ratio 4, a width of 100
    // gives a height of 25, and a height of 50 a width of 200. An infinite, NaN or zero ratio
    // leaves the size at 100x50.
    const Case cases[] = {
        {AspectMode::FitInParent, 2.0f, {800, 400}},
        {AspectMode::FitInParent, 0.5f, {300, 600}},
        {AspectMode::EnvelopeParent, 2.0f, {1200, 600}},
        {AspectMode::WidthControlsHeight, 4.0f, {100, 25}},
        {AspectMode::HeightControlsWidth, 4.0f, {200, 50}},
        {AspectMode::FitInParent, 1000.0f / 0.0f, {100, 50}},
        {AspectMode::FitInParent, 0.0f / 0.0f, {100, 50}},
        {AspectMode::FitInParent, 0.0f, {100, 50}},
    };
    for (const Case& c : cases) {
        OverlayScene s;
        Node& picture = s.add("picture", {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {}, {100, 50}});
        auto& fitter = picture.addComponent<AspectRatioFitter>();
        fitter.aspectMode = c.mode;
        fitter.aspectRatio = c.ratio;
        // Mode and ratio are set before this step, and the size is read after it.
        s.w.step();
        EXPECT_EQ(rectOf(picture).rect().size(), c.size) << c.ratio;
    }
}

}  // namespace
}  // namespace korvel
