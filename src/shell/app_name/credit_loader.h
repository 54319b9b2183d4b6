#pragma once

#include <memory>
#include <string>

#include "engine/core/routine.h"
#include "engine/scene/behaviour.h"
#include "engine/scene/object.h"

namespace korvel {

class ContentManager2;
class Image;
class Label;
class RichTextHTMLInterpreter;
class Scrollbar;
class Texture2D;

// The information page's controller: fetches the application record from the content server
// when the page starts and fills the page's texts, logos and brand colour with it.
class CreditLoader : public Behaviour {
  public:
    // The colour that `etape1` is written in, replaced by the record's brand colour.
    static constexpr const char* kDefaultColour = "#008CB2";

    Ref<ContentManager2> contentManager;
    std::shared_ptr<RichTextHTMLInterpreter> Arthour;
    Ref<Label> cgu;
    Ref<Label> titre;
    Ref<Label> textPro;
    Ref<Label> mail;
    Ref<Label> tel;
    Ref<Image> icone_mail;
    Ref<Image> icone_phone;
    Ref<Scrollbar> scrollbarCredit;
    Ref<Image> channelLogoPortrait;
    Ref<Image> channelLogoLandscape;
    Ref<Image> channelLogoCGU;
    Ref<Label> etape1;

    void start() override;
    void onDestroy() override;

    Routine getCredit();

    // True once getCredit has ended, whatever the answers were.
    bool finished() const { return finished_; }

  private:
    std::string applicationName() const;
    void applyColour(const std::string& colour);

    std::shared_ptr<Texture2D> logo_;
    bool finished_ = false;
};

}  // namespace korvel
