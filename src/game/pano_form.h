#pragma once

#include <string>

#include "engine/core/event.h"
#include "engine/core/routine.h"
#include "engine/scene/behaviour.h"

namespace korvel {

class InputField;
class Label;
class Toggle;

// The participant form: collects the player's contact details, checks that every shown field is
// filled, registers them with the content server under the game's token and shows the answer.
class PanoForm : public Behaviour {
  public:
    using FinishToSubscribe = Event<>;

    bool isGagne = false;
    bool display_email = true;
    bool display_nom = true;
    bool display_prenom = true;
    bool display_societe = true;
    bool display_telephone = true;
    bool display_datenaissance = true;
    bool display_extra = true;
    Ref<Node> go_email;
    Ref<Node> go_nom;
    Ref<Node> go_prenom;
    Ref<Node> go_societe;
    Ref<Node> go_telephone_datenaissance;
    Ref<Node> go_telephone;
    Ref<Node> go_datenaissance;
    Ref<Node> go_extra;
    Ref<InputField> if_email;
    Ref<InputField> if_nom;
    Ref<InputField> if_prenom;
    Ref<InputField> if_societe;
    Ref<InputField> if_telephone;
    Ref<InputField> if_JJ;
    Ref<InputField> if_MM;
    Ref<InputField> if_AAAA;
    Ref<InputField> if_extra;
    Ref<Label> if_email_oblig;
    Ref<Label> if_nom_oblig;
    Ref<Label> if_prenom_oblig;
    Ref<Label> if_societe_oblig;
    Ref<Label> if_telephone_oblig;
    Ref<Label> if_dateNaissance_oblig;
    Ref<Label> extraLabel;
    std::string markerUID;
    std::string appName;
    std::string token;
    std::string link_of_reward;
    std::string extraStr;
    Ref<Node> panoError;
    Ref<Node> panoGagne;
    Ref<Toggle> agreeToUseData;
    static inline FinishToSubscribe finishToSubscribe;

    void start() override;
    void init();
    void sendForm();
    Routine sendEmail_IMP();

    // The registration address for the content server at `base`, from this device.
    std::string registrationUrl(const std::string& base, const std::string& deviceId) const;

  private:
    void showError(const std::string& message);
};

}  // namespace korvel
