#pragma once

#include <vector>

#include "shell/rich_text_html_interpreter.h"
#include "shell/rich_text_open_url.h"

namespace korvel {

class World;

// Builds "MODE_Credits", the information page: a ContentManager2 that starts before the
// page's CreditLoader (whose request then carries the splash's application name), the labels,
// contact icons, scrollbar and three logos that CreditLoader fills, "etape1" in the colour the
// record replaces, the terms page "CGUPage" whose label "cgu" opens the links of its table, a
// web site button "OpenURL", and the back button "launch_MainMenu".
void buildModeCredits(World& world);

// The HTML of the application record's texts and the label's markup for each tag.
std::vector<Tag> disclaimerTags();
// The links the terms may open, by id.
std::vector<LinkInfos> termsLinks();

inline constexpr const char* kWebsiteUrl = "https://www.example.org/korvel";

}  // namespace korvel
