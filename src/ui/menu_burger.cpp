/*
 * Opens and closes a menu that has one layout for each screen orientation, of which currentMode
 * names the one in use. Opening and closing pass through an in-between status that blocks the
 * button and ends in SetOpenedStatus or SetClosedStatus. A transition is either a video clip,
 * whose end sets the final status, or the slide of the menu body. An orientation change during a
 * transition is only noted in updateDisplay; the final status then triggers swapLayout, which
 * carries the open or closed state over to the new layout.
 */
#include "ui/menu_burger.h"

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/scene/node.h"

namespace korvel {

void MenuBurger::awake() {
    for (const OrientedMode& m : modes) {
        if (m.iconMenu)
            m.iconMenu->setBool("Closed", true);
        m.SetActive(false);
    }
    // Otherwise all layouts stay inactive until Init is called from elsewhere.
    if (enableOnStart)
        Init();
}

void MenuBurger::onDestroy() {
    // Both callbacks hold `this` and must not outlive the menu.
    openClipEnd_.reset();
    closeClipEnd_.reset();
}

// Gives null when currentMode is outside the list, as after Init found no layout, so callers test
// the result.
const OrientedMode* MenuBurger::mode() const {
    return currentMode >= 0 && currentMode < static_cast<int>(modes.size())
               ? &modes[static_cast<std::size_t>(currentMode)]
               : nullptr;
}

// The first entry wins when several share an orientation; -1 means there is none.
int MenuBurger::firstModeFor(ScreenOrientation orientation) const {
    for (std::size_t i = 0; i < modes.size(); ++i) {
        if (modes[i].orientation == orientation)
            return static_cast<int>(i);
    }
    return -1;
}

void MenuBurger::Init() {
    const Screen& screen = world().screen();
    // A screen as wide as it is high takes the landscape layout here.
    currentMode = firstModeFor(screen.width() < screen.height() ? ScreenOrientation::Portrait
                                                                : ScreenOrientation::LandscapeLeft);
    if (const OrientedMode* m = mode())
        m->SetActive(true);
    else
        log::warning("MenuBurger " + node().name() + ": no layout for the screen's orientation");
    status = MenuBurgerStatus::CLOSED;
    if (const OrientedMode* m = mode(); m && m->iconMenu)
        m->iconMenu->setBool("Closed", true);
    // A menu initialised by a later call stops here, so isOpenAtStart has no effect on it.
    if (!enableOnStart)
        return;
    // The clip may run only when OpenMenu or CloseMenu starts it.
    if (videoTransition)
        videoTransition->playOnAwake = false;
    if (isOpenAtStart)
        OpenMenu();
}

void MenuBurger::ToggleMenu() {
    if (status == MenuBurgerStatus::CLOSED)
        OpenMenu();
    else
        CloseMenu();
}

void MenuBurger::showBody(bool active) const {
    if (const OrientedMode* m = mode(); m && m->menuBody)
        m->menuBody->node().setActive(active);
}

// Reads the status, so callers change the status first. The button is disabled while a transition
// runs.
void MenuBurger::updateButton() const {
    const OrientedMode* m = mode();
    if (!m || !m->toggleMenuButtonStyle)
        return;
    m->toggleMenuButtonStyle->interactable =
        status != MenuBurgerStatus::OPENING && status != MenuBurgerStatus::CLOSING;
}

void MenuBurger::OpenMenu() {
    if (status != MenuBurgerStatus::CLOSED)
        return;
    status = MenuBurgerStatus::OPENING;
    updateButton();
    // The body is switched on before its slide is asked for; PlayShowTransition runs the panel's
    // start step itself if the engine has not yet done so.
    showBody(true);
    const OrientedMode* m = mode();
    if (videoTransition) {
        videoTransition->stop();  // a new clip needs a new stream
        videoTransition->url = videoOpenTransition;
        videoTransition->play();
        openClipEnd_ = videoTransition->loopPointReached.subscribe(
            [this](VideoPlayer& source) { SetOpenedStatus(source); });
    } else if (m && m->menuBody) {
        // Nothing is subscribed on this path: the status stays OPENING until SetOpenedStatus is
        // called, for instance by the body's show-done actions.
        m->menuBody->PlayShowTransition();
    }
    if (m && m->iconMenu) {
        m->iconMenu->setBool("Opening", true);
        m->iconMenu->setBool("Closing", false);
    }
}

void MenuBurger::CloseMenu() {
    if (status != MenuBurgerStatus::OPENED)
        return;
    status = MenuBurgerStatus::CLOSING;
    updateButton();
    const OrientedMode* m = mode();
    if (videoTransition) {
        // With a clip the body disappears at once; on the slide path it stays active so that its
        // movement can be seen.
        showBody(false);
        videoTransition->stop();
        videoTransition->url = videoCloseTransition;
        videoTransition->play();
        closeClipEnd_ = videoTransition->loopPointReached.subscribe(
            [this](VideoPlayer& source) { SetClosedStatus(source); });
    } else if (m && m->menuBody) {
        m->menuBody->PlayHideTransition();
    }
    if (m && m->iconMenu) {
        m->iconMenu->setBool("Opening", false);
        m->iconMenu->setBool("Closing", true);
    }
}

void MenuBurger::SetOpenedStatus() {
    status = MenuBurgerStatus::OPENED;
    if (const OrientedMode* m = mode())
        m->setIcon(true, false, false, false);
    showBody(true);
    updateButton();
    // Catches up on a change that arrived during the transition. The status must already be
    // OPENED, because UpdateOrientation puts the change off while it is OPENING.
    if (updateDisplay) {
        const Screen& screen = world().screen();
        UpdateResolution({static_cast<float>(screen.width()), static_cast<float>(screen.height())});
    }
}

void MenuBurger::SetOpenedStatus(VideoPlayer&) {
    SetOpenedStatus();
    showBody(true);
    // The closing clip plays on the same player, and its end would otherwise mark the menu opened
    // again.
    openClipEnd_.reset();
}

void MenuBurger::SetClosedStatus() {
    status = MenuBurgerStatus::CLOSED;
    if (const OrientedMode* m = mode())
        m->setIcon(false, false, true, false);
    updateButton();
    if (updateDisplay) {
        const Screen& screen = world().screen();
        UpdateResolution({static_cast<float>(screen.width()), static_cast<float>(screen.height())});
    }
}

void MenuBurger::SetClosedStatus(VideoPlayer&) {
    SetClosedStatus();
    // Dropped for the same reason: the end of the next opening clip must not mark the menu closed.
    closeClipEnd_.reset();
}

void MenuBurger::UpdateResolution(Vector2 resolution) {
    // Equal sides count as portrait here.
    UpdateOrientation(resolution.x > resolution.y ? DeviceOrientation::LandscapeLeft
                                                  : DeviceOrientation::Portrait);
}

void MenuBurger::UpdateOrientation(DeviceOrientation orientation) {
    // Set before the early returns, so a change that cannot be handled now is looked at again when
    // the menu next becomes opened or closed.
    updateDisplay = true;
    if (status == MenuBurgerStatus::OPENING || status == MenuBurgerStatus::CLOSING)
        return;
    ScreenOrientation mapped;
    switch (orientation) {
        case DeviceOrientation::Portrait:
        case DeviceOrientation::PortraitUpsideDown:
            mapped = ScreenOrientation::Portrait;
            break;
        case DeviceOrientation::LandscapeLeft:
        case DeviceOrientation::LandscapeRight:
            mapped = ScreenOrientation::LandscapeLeft;
            break;
        default:
            // Other orientations select no layout, so the current one stays.
            return;
    }
    startRoutine(swapLayout(mapped));
}

Routine MenuBurger::swapLayout(ScreenOrientation orientation) {
    // Cleared before the old body's hide-done actions run. They reach SetClosedStatus, which would
    // start another swap if the flag were still set.
    updateDisplay = false;
    const int newIndex = firstModeFor(orientation);
    // Checked before anything is changed, so the current layout stays in use when none fits.
    if (newIndex < 0) {
        log::warning("MenuBurger " + node().name() + ": no layout for " +
                     orientationName(orientation));
        co_return;
    }
    log::info(std::string(orientationName(orientation)) + " " +
              orientationName(modes[static_cast<std::size_t>(newIndex)].orientation) +
              "/n*******************************************");
    // Hiding the old body runs its hide-done actions, which mark the menu closed: what the swap
    // keeps is the state the menu had when the swap began.
    const MenuBurgerStatus before = status;
    if (const OrientedMode* old = mode(); old && old->menuBody) {
        DynamicObject& body = *old->menuBody;
        // Forced to HIDE so that the OrientationChanged call below only parks the body again and
        // plays no show slide.
        body.statusDO = DynamicObject::StatusDO::HIDE;
        body.HideDynamicObjTransitionComplete();
        body.OrientationChanged(world().screen().deviceOrientation());
    }
    if (const OrientedMode* old = mode())
        old->SetActive(false);
    // Changed only after the old layout is switched off, because mode() looks it up through this
    // index. The new index may equal the old one; the same layout is then set up again.
    currentMode = newIndex;
    const OrientedMode& now = modes[static_cast<std::size_t>(newIndex)];
    now.SetActive(true);
    if (before == MenuBurgerStatus::OPENED) {
        now.setIcon(true, false, false, false);
        // Restores what the old body's hide-done actions may have overwritten.
        status = MenuBurgerStatus::OPENED;
        updateButton();
        if (now.menuBody) {
            // Declaring the body shown makes its relayout replay the show over zero seconds, which
            // brings it to its open place on the new screen.
            now.menuBody->statusDO = DynamicObject::StatusDO::SHOW;
            now.menuBody->OrientationChanged(world().screen().deviceOrientation());
        }
        co_await nextFrame();
        co_return;
    }
    now.setIcon(false, false, true, false);
    status = MenuBurgerStatus::CLOSED;
    updateButton();
    if (now.menuBody) {
        // As a hidden panel the body is only parked for the new screen size, without any slide.
        now.menuBody->statusDO = DynamicObject::StatusDO::HIDE;
        now.menuBody->OrientationChanged(world().screen().deviceOrientation());
    }
}

}  // namespace korvel
