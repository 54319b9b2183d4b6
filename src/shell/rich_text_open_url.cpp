/*
 * Turns a click into a link of the node's label, then looks its id up in the configured table and
 * passes the matching address to the browser service.
 */
#include "shell/rich_text_open_url.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/ui/label.h"
#include "engine/ui/pointer_event_data.h"
#include "platform/browser.h"

namespace korvel {

void RichTextOpenUrl::OpenRichTextUrl(const std::string& linkID, const std::string& linkText,
                                      int linkIdx) {
    // The match is exact and case-sensitive; when two entries share an id, the first one wins. An
    // unknown id ends quietly.
    const auto entry = std::find_if(urls.begin(), urls.end(),
                                    [&](const LinkInfos& link) { return link.linkID == linkID; });
    if (entry == urls.end())
        return;
    log::info(linkID + "  " + linkText + "   " + std::to_string(linkIdx));
    if (auto* browser = world().service<Browser>())
        browser->openUrl(entry->linkValue);
    else
        log::error("RichTextOpenUrl: no browser to open " + entry->linkValue);
}

void RichTextOpenUrl::onPointerClick(PointerEventData& data) {
    const auto* text = getComponent<Label>();
    if (!text)
        return;
    // A click beside every link gives no link and does nothing.
    if (const auto link = text->linkAt(data.position))
        OpenRichTextUrl(link->id, link->text, link->index);
}

}  // namespace korvel
