#pragma once

#include "engine/core/event.h"
#include "engine/core/screen.h"
#include "engine/scene/behaviour.h"
#include "engine/scene/node.h"
#include "engine/scene/object.h"
#include "engine/ui/scrollbar.h"
#include "engine/ui/toggle_group.h"
#include "ui/dynamic_object.h"
#include "ui/menu_burger.h"
#include "ui/page_transition.h"
#include "ui/tween_anim_view.h"

namespace korvel {

// Runs the screens around the AR view: the acceptance of the terms of use at the first launch,
// the sections (AR view, tutorial, terms, credits), the burger menu, the tutorials that follow the
// screen's orientation, and leaving the application.
class UIManager : public Behaviour {
  public:
    using EmptyAction = Event<>;
    enum class UIManagerStatus { RA = 0, HELP = 1, CGU = 2, CREDITS = 3 };

    // Raised once when the user leaves; the statistics recorder answers with its last upload.
    static inline OwnedEvent<UIManager> quitRequestEvt;
    // The application is leaving without the quit button (the back key, the end of a run):
    // the listeners of `quitRequestEvt` finish their work.
    static void RequestQuit() { quitRequestEvt.raise(); }
    // How long a quit waits for the statistics before it closes anyway.
    static constexpr double kQuitWait = 15.0;

    Ref<Node> firstLaunch;
    Ref<Node> firstLaunchBackground;
    Ref<Scrollbar> cguScrollbar;
    Ref<Node> closeCGUButton;
    Ref<Node> tutoLandscape;
    Ref<Node> tutoPortrait;
    Ref<Node> cgu;
    Ref<Node> credits;
    Ref<PageTransition> pageLandscapeTransition;
    Ref<PageTransition> pagePortraitTransition;
    Ref<Node> tutoLandscapeNextPage1Button;
    Ref<Node> tutoPortraitNextPage1Button;
    Ref<ToggleGroup> togglegroupLandscape;
    Ref<ToggleGroup> togglegroupPortrait;
    Ref<TweenAnimView> cguTweenAnim;
    Ref<TweenAnimView> creditsTweenAnim;
    Ref<DynamicObject> cguDynamicObj;
    Ref<DynamicObject> creditsDynamicObj;
    Ref<DynamicObject> creditsPanel;
    Ref<MenuBurger> menuPanel;
    UIManagerStatus status = UIManagerStatus::RA;
    // The statistics recorder's "statistics sent" event, which closes the application after a
    // quit; set by the screen that holds both.
    EmptyAction* sendStatsDone = nullptr;

    void awake() override;
    void start() override;
    void update() override;
    void onDestroy() override;

    void ValidateCGU();
    void ResetPreferences();
    void OnRA(bool clicked);
    void BackToRa() { OnRA(true); }
    void OnTutoClicked(bool clicked);
    void OnCGU(bool clicked);
    void OnCredits(bool clicked);
    void OpenMenu();
    void OnQuit();
    void CloseApp();
    void UpdateOrientation(DeviceOrientation orientation);
    void UpdateResolution(Vector2 resolution);
    Routine UpdateTuto(DeviceOrientation orientation);

  private:
    bool landscape() const;
    void showTutorial(bool landscapeSet);
    // The quit road of the quit button and the back key: the statistics first, then the exit.
    Routine quit();

    Subscription statsDone_;
    Subscription orientationChange_;
    Subscription resolutionChange_;
    bool quitting_ = false;
};

}  // namespace korvel
