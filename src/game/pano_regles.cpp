/*
 * Resets the rules panel for a won or lost card and lets the player on to the form only once the
 * rules toggle is on.
 */
#include "game/pano_regles.h"

#include "engine/scene/node.h"
#include "engine/ui/button.h"
#include "engine/ui/toggle.h"
#include "game/open_in_browser.h"
#include "game/pano_form.h"

namespace korvel {

void PanoRegles::init() {
    if (wonSprite)
        wonSprite->setActive(isGagne);
    if (lostSprite)
        lostSprite->setActive(!isGagne);
    // Both consents start unticked at each init. The change is made without notifying listeners,
    // which is why ShowNextButton is called explicitly at the end.
    if (agreeToRules)
        agreeToRules->setIsOnWithoutNotify(false);
    if (agreeToUseData)
        agreeToUseData->setIsOnWithoutNotify(false);
    ShowNextButton();
}

void PanoRegles::ShowNextButton() {
    if (nextPanelButton)
        nextPanelButton->interactable = agreeToRules && agreeToRules->isOn();
}

void PanoRegles::clickNext() {
    if (agreeToRules && agreeToRules->isOn() && nextPanel) {
        nextPanel->setActive(true);
        // The form needs the outcome to choose between the win panel and the message panel after
        // registration.
        if (auto* form = nextPanel->getComponent<PanoForm>())
            form->isGagne = isGagne;
    }
    node().setActive(false);
}

void PanoRegles::clickURL() {
    openInBrowser(world(), URL_Regles);
}

}  // namespace korvel
