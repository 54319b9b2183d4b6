#pragma once

#include <string>

#include "widgets/content_widgets.h"

namespace korvel {

class Button;
class Label;

// The scratch-card widget of a "Jeu" layer, with the game fields the placement fills.
class GrattageScript : public TappableWidget {
  public:
    std::string markerUID;
    std::string appName;
    Ref<Node> emailPanel;
    Ref<Label> emailPanel_mail;
    Ref<Label> emailPanel_text;
    Ref<Button> emailPanel_button;
    bool reussite = true;
    bool rejouer = false;
    std::string reglement;
    std::string optin;
    std::string status;
    std::string id;
    std::string nameJeu;
    std::string reward_msg;
    std::string link_of_reward;
    std::string token;
    std::string recup_mail_tirage;
    bool tirage_au_sort = false;
    bool isError = false;
    Ref<Node> pano_regles;
    Ref<Node> pano_error;
    std::string errorMessage;
};

// The participant form panel, configured by the placement for each game layer.
class PanoForm : public Behaviour {
  public:
    bool display_email = false;
    bool display_nom = false;
    bool display_prenom = false;
    bool display_societe = false;
    bool display_telephone = false;
    bool display_datenaissance = false;
    bool display_extra = false;
    std::string extraStr;
    std::string token;
    std::string markerUID;
    std::string appName;
    std::string link_of_reward;
    Ref<Node> panoError;
    Ref<Node> panoGagne;
    bool isGagne = false;
    // Configured for the current game layer.
    bool initialised = false;

    void init() { initialised = true; }
};

// The rules panel shown before the participant form.
class PanoRegles : public Behaviour {
  public:
    bool isGagne = false;
    Ref<Node> nextPanel;
    std::string URL_Regles;
    Ref<Label> textOptIn;
    // Configured for the current game layer.
    bool initialised = false;

    void init() { initialised = true; }
};

}  // namespace korvel
