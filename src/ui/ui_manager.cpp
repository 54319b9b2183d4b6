/*
 * Switches the application between its RA state and the tutorial, CGU and credits panels, and
 * handles rotation and exit. The handlers share one field, status: entering a state sets it,
 * closes the menu and calls the other panels' handlers with false. At start, a stored key decides
 * between RA and the first-launch screen, which ValidateCGU leaves. Orientation and resolution
 * events both end in UpdateOrientation, which carries the tutorial page reached over to the other
 * layout.
 */
#include "ui/ui_manager.h"

#include <string>

#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/ui/toggle.h"
#include "platform/settings.h"
#include "shell/check_for_orientation.h"

namespace korvel {

namespace {

constexpr const char* kFirstTime = "firstTime";

void setActive(const Ref<Node>& node, bool active) {
    if (node)
        node->setActive(active);
}

}  // namespace

void UIManager::awake() {
    if (sendStatsDone)
        statsDone_ = sendStatsDone->subscribe([this] { CloseApp(); });
    Screen& screen = world().screen();
    screen.autorotateToPortrait = true;
    screen.autorotateToPortraitUpsideDown = true;
    screen.autorotateToLandscapeLeft = false;
    screen.autorotateToLandscapeRight = false;
    screen.setOrientation(ScreenOrientation::AutoRotation);
}

void UIManager::start() {
    if (creditsPanel)
        creditsPanel->PlayHideTransition();
    // Set before MenuBurger::Init runs, either below or in ValidateCGU.
    if (menuPanel)
        menuPanel->isOpenAtStart = false;
    setActive(tutoLandscape, false);
    setActive(tutoPortrait, false);
    setActive(cgu, false);
    setActive(credits, false);
    // These events are static and can outlive this object, whose pointer the callbacks capture, so
    // onDestroy has to drop the subscriptions.
    orientationChange_ = CheckForOrientation::OnOrientationChange.subscribe(
        [this](DeviceOrientation o) { UpdateOrientation(o); });
    resolutionChange_ = CheckForOrientation::OnResolutionChange.subscribe(
        [this](Vector2 r) { UpdateResolution(r); });
    const Settings* settings = world().service<Settings>();
    // Only the presence of the key counts, not its value. Without a settings service the
    // first-launch branch is taken at every start.
    if (settings && settings->hasKey(kFirstTime)) {
        if (menuPanel)
            menuPanel->Init();
        OnRA(true);
        setActive(firstLaunchBackground, false);
        setActive(firstLaunch, false);
    } else {
        setActive(closeCGUButton, false);
        setActive(firstLaunch, true);
    }
}

void UIManager::update() {
    if (world().input().getKeyDown(KeyCode::Escape))
        OnQuit();
}

void UIManager::onDestroy() {
    orientationChange_.reset();
    resolutionChange_.reset();
    statsDone_.reset();
}

bool UIManager::landscape() const {
    const Screen& screen = world().screen();
    // A square screen counts as portrait, as it does in UpdateResolution.
    return screen.height() < screen.width();
}

void UIManager::ValidateCGU() {
    setActive(closeCGUButton, true);
    setActive(firstLaunch, false);
    setActive(firstLaunchBackground, false);
    OnRA(true);
    if (Settings* settings = world().service<Settings>()) {
        settings->setInt(kFirstTime, 1);
        settings->save();
    } else {
        log::warning("UIManager: no settings, the acceptance of the terms is not kept");
    }
    // OnRA has left status at RA, so this call passes the HELP check and the tutorial opens.
    OnTutoClicked(true);
    if (menuPanel)
        menuPanel->Init();
}

void UIManager::ResetPreferences() {
    // The key is read in start, so the running session keeps its state.
    if (Settings* settings = world().service<Settings>())
        settings->deleteKey(kFirstTime);
}

void UIManager::OnRA(bool clicked) {
    if (status == UIManagerStatus::RA || !clicked)
        return;
    // Set before the calls below: OnCGU(false) returns at once while status is still CGU, so with
    // a later assignment the panel being left would stay open. The other handlers keep the same
    // order.
    status = UIManagerStatus::RA;
    if (menuPanel)
        menuPanel->CloseMenu();
    OnTutoClicked(false);
    OnCGU(false);
    OnCredits(false);
}

void UIManager::showTutorial(bool landscapeSet) {
    setActive(tutoLandscape, landscapeSet);
    setActive(tutoPortrait, !landscapeSet);
    const Ref<PageTransition>& set =
        landscapeSet ? pageLandscapeTransition : pagePortraitTransition;
    if (set)
        set->Init();
    setActive(landscapeSet ? tutoLandscapeNextPage1Button : tutoPortraitNextPage1Button, true);
    // No slide brings in the first page, so its start actions are invoked here; otherwise the
    // pages invoke them from their transitions.
    if (set && set->CurrentPage)
        set->CurrentPage->onShowTransitionStartAction.invoke();
}

void UIManager::OnTutoClicked(bool clicked) {
    // While status is HELP this ignores false as well: the tutorial closes only after another
    // handler has moved status on. OnCGU and OnCredits guard their panels the same way.
    if (status == UIManagerStatus::HELP)
        return;
    if (!clicked) {
        setActive(tutoLandscape, false);
        setActive(tutoPortrait, false);
        return;
    }
    status = UIManagerStatus::HELP;
    if (menuPanel)
        menuPanel->CloseMenu();
    OnCGU(false);
    OnCredits(false);
    showTutorial(landscape());
    if (pageLandscapeTransition)
        pageLandscapeTransition->Init();
    if (pagePortraitTransition)
        pagePortraitTransition->Init();
}

void UIManager::OnCGU(bool clicked) {
    if (status == UIManagerStatus::CGU)
        return;
    setActive(cgu, clicked);
    if (clicked) {
        status = UIManagerStatus::CGU;
        if (menuPanel)
            menuPanel->CloseMenu();
        OnTutoClicked(false);
        OnCredits(false);
        if (cguTweenAnim)
            cguTweenAnim->PlayAnim(false);
        if (cguDynamicObj)
            cguDynamicObj->PlayShowTransition();
        // Each opening starts from the same scroll position instead of the one left last time.
        if (cguScrollbar)
            cguScrollbar->setValue(1.0f);
    } else {
        if (cguTweenAnim)
            cguTweenAnim->PlayAnim(true);
        if (cguDynamicObj)
            cguDynamicObj->PlayHideTransition();
    }
}

void UIManager::OnCredits(bool clicked) {
    if (status == UIManagerStatus::CREDITS)
        return;
    setActive(credits, clicked);
    if (clicked) {
        status = UIManagerStatus::CREDITS;
        if (menuPanel)
            menuPanel->CloseMenu();
        OnCGU(false);
        OnTutoClicked(false);
        if (creditsTweenAnim)
            creditsTweenAnim->PlayAnim(false);
        if (creditsDynamicObj)
            creditsDynamicObj->PlayShowTransition();
    } else {
        if (creditsTweenAnim)
            creditsTweenAnim->PlayAnim(true);
        if (creditsDynamicObj)
            creditsDynamicObj->PlayHideTransition();
    }
}

// Opens nothing itself: once the menu is opening or open, it selects the toggle of the current
// state in the layout in use.
void UIManager::OpenMenu() {
    if (!menuPanel || (menuPanel->status != MenuBurgerStatus::OPENING &&
                       menuPanel->status != MenuBurgerStatus::OPENED))
        return;
    ToggleGroup* group = (landscape() ? togglegroupLandscape : togglegroupPortrait).get();
    if (!group)
        return;
    if (group->anyTogglesOn())
        group->setAllTogglesOff(true);
    const std::vector<Toggle*> toggles = group->toggles();
    // The toggles must be in the order of the UIManagerStatus values, since status serves as the
    // index. A status beyond the list selects none.
    const auto index = static_cast<std::size_t>(status);
    if (index < toggles.size())
        toggles[index]->setIsOn(true);
}

void UIManager::OnQuit() {
    // Repeated Escape presses must not start a second quit routine.
    if (quitting_)
        return;
    quitting_ = true;
    startRoutine(quit());
}

Routine UIManager::quit() {
    // An open marker's statistics are saved and sent before the exit; the document stays on
    // disk for the next start when the upload does not end in time.
    if (quitRequestEvt.empty() || !sendStatsDone) {
        CloseApp();
        co_return;
    }
    quitRequestEvt.raise();
    co_await secondsRealtime(kQuitWait);
    // The sendStatsDone callback set up in awake may have called CloseApp during the wait.
    if (world().application().quitRequested())
        co_return;
    // The figure in the message is fixed text and doesn't follow kQuitWait.
    log::warning("Statistics not sent within 15 s; closing anyway");
    CloseApp();
}

void UIManager::CloseApp() {
    world().application().quit();
}

void UIManager::UpdateOrientation(DeviceOrientation orientation) {
    startRoutine(UpdateTuto(orientation));
    if (menuPanel)
        menuPanel->UpdateOrientation(orientation);
}

void UIManager::UpdateResolution(Vector2 resolution) {
    UpdateOrientation(resolution.x > resolution.y ? DeviceOrientation::LandscapeLeft
                                                  : DeviceOrientation::Portrait);
}

Routine UIManager::UpdateTuto(DeviceOrientation orientation) {
    const bool landscapeActive = tutoLandscape && tutoLandscape->activeInHierarchy();
    const bool portraitActive = tutoPortrait && tutoPortrait->activeInHierarchy();
    if (!landscapeActive && !portraitActive)
        co_return;
    bool toLandscape = false;
    switch (orientation) {
        case DeviceOrientation::Portrait:
        case DeviceOrientation::PortraitUpsideDown:
            break;
        case DeviceOrientation::LandscapeLeft:
        case DeviceOrientation::LandscapeRight:
            toLandscape = true;
            break;
        // Values that are neither portrait nor landscape leave the tutorial as it is.
        default:
            co_return;
    }
    PageTransition* from = (toLandscape ? pagePortraitTransition : pageLandscapeTransition).get();
    PageTransition* to = (toLandscape ? pageLandscapeTransition : pagePortraitTransition).get();
    if (!from || !to)
        co_return;
    setActive(tutoLandscape, toLandscape);
    setActive(tutoPortrait, !toLandscape);
    // Gives -1 when the old set has no current page; the loop below then makes no jump.
    const int reached = from->GetPage(from->CurrentPage.get());
    const PageTransition* portraitSet = pagePortraitTransition.get();
    log::info((portraitSet && portraitSet->CurrentPage ? portraitSet->CurrentPage->node().name()
                                                       : std::string()) +
              "   " + std::to_string(reached));
    to->Init();
    setActive(toLandscape ? tutoLandscapeNextPage1Button : tutoPortraitNextPage1Button, true);
    if (to->CurrentPage)
        to->CurrentPage->onShowTransitionStartAction.invoke();
    co_await endOfFrame();
    // A jump works only to a page listed by the current one, so the pages are walked in order:
    // with reached at 2, JumpToPage(1) and then JumpToPage(2). The frame in between gives each
    // move a chance to end, as JumpToPage does nothing while isTransiting is set.
    for (int i = 1; i <= reached; ++i) {
        to->JumpToPage(i);
        co_await endOfFrame();
    }
}

}  // namespace korvel
