/*
 * Holds the French wording that the shell's screens show, as default values of one constant
 * object. Builders read it directly, as buildSplash does with menuTitle and noNetwork. The colour
 * inside etape1 is spelled exactly like CreditLoader::kDefaultColour, the string that CreditLoader
 * looks for when it applies the brand colour.
 */
#pragma once

namespace korvel {

// Every text of the shell's screens (permission screen, splash, main menu and its tutorial,
// information page), in one place.
struct ShellTexts {
    const char* permissionsTitle = "Bienvenue dans korvel";
    const char* permissionsText =
        "Pour afficher les contenus de vos affiches, korvel utilise la caméra et, si vous "
        "l'acceptez, votre position pour les statistiques. Il pourra aussi ajouter des contacts "
        "à votre carnet d'adresses. Chaque autorisation vous sera demandée au moment voulu.";
    const char* continueButton = "Continuer";
    const char* noNetwork = "Pas de connexion Internet. Vérifiez votre connexion.";
    const char* menuTitle = "korvel";
    const char* menuSubtitle = "Réalité augmentée sur vos affiches";
    const char* scan = "Scanner un marqueur";
    const char* demo = "Mode démo";
    const char* information = "Informations";
    const char* tutorial = "Tutoriel";
    // Index 0 goes with tutorialPicture page 1, index 1 with page 2 and index 2 with page 3, so
    // texts and pictures must stay in step.
    const char* tutorialPages[3] = {
        "Visez une affiche korvel avec la caméra de votre téléphone.",
        "Les contenus apparaissent sur l'affiche : touchez-les pour les lire.",
        "Perdez l'affiche de vue : les contenus restent à l'écran.",
    };
    const char* next = "Suivant";
    const char* back = "Retour";
    const char* learnMore = "En savoir plus";
    const char* creditsTitle = "Informations";
    const char* creditsWaiting = "Chargement…";
    // The brand colour of the record replaces this word's colour.
    const char* etape1 = "Visez une <color=#008CB2>affiche korvel</color> pour commencer.";
    const char* terms = "Conditions d'utilisation";
    const char* website = "Site web";
    const char* close = "Fermer";
};

// An inline constant gives every file that includes this header the same object.
inline const ShellTexts kShellTexts;

}  // namespace korvel
