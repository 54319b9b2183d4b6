#pragma once

#include <functional>
#include <memory>
#include <string>

#include "widgets/action_content.h"
#include "widgets/click3d.h"
#include "widgets/click_audio.h"
#include "widgets/click_me_chroma.h"
#include "widgets/click_video.h"
#include "widgets/image_content.h"
#include "widgets/korvel_widget.h"
#include "widgets/marker_content.h"
#include "widgets/vcf_content.h"

namespace korvel {

// Widgets of the content kinds, with the fields the placement sets before `init`. Their own
// media handling comes with each kind; until then a tap only reports the widget.
class TappableWidget : public KorvelWidget {
  public:
    void TriggerAction() override;
};

}  // namespace korvel
