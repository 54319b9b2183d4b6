#pragma once

namespace korvel {

class World;

// Builds "Main_Selection", the main menu: its buttons carry the MainMenuManager operation they
// call ("launchAR_AUTO", "launchAR_DEMO", "launchCredit"); "showTuto" opens the inactive
// tutorial "Tuto" (TutoManager, pages "demo1" to "demo3", buttons "gotoDemo2", "gotoDemo3",
// "launchURL", "launchAR_AUTO" and "backToMenu").
void buildMainSelection(World& world);

// Where the tutorial's link leads.
inline constexpr const char* kTutorialUrl = "https://www.example.org/korvel/tutoriel";

}  // namespace korvel
