#pragma once

#include <string>
#include <vector>

#include "engine/scene/behaviour.h"
#include "engine/ui/pointer_handlers.h"

namespace korvel {

// A link id of a rich-text label and the address it opens.
struct LinkInfos {
    std::string linkID;
    std::string linkValue;
};

// Opens the address behind a link clicked in the rich-text label on its node. Only the ids of
// `urls` open anything: a link id that comes from a server's text is never an address itself.
class RichTextOpenUrl : public Behaviour, public PointerClickHandler {
  public:
    std::vector<LinkInfos> urls;

    void OpenRichTextUrl(const std::string& linkID, const std::string& linkText, int linkIdx);

    // Finds the link under the click in the node's label.
    void onPointerClick(PointerEventData& data) override;
};

}  // namespace korvel
