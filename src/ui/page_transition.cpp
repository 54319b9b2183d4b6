/*
 * Moves a page set from one page to another along the links each page lists, one move at a time.
 * Init makes the first page current; GotoSpecificPage and JumpToPage then go through moveTo and
 * update the history, while GotoPreviousPage takes its target from that history. Requests are
 * dropped while isTransiting is set, a flag the pages raise and lower themselves.
 */
#include "ui/page_transition.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/scene/node.h"

namespace korvel {

void PageTransition::Init() {
    for (const Ref<Page>& ref : pages) {
        Page* page = ref.get();
        if (!page) {
            log::warning("PageTransition " + node().name() + ": a page of the set is missing");
            continue;
        }
        // Must precede SetupPage: for the first page that call runs SetPageAsCurrent, which writes
        // CurrentPage through this reference.
        page->pageTransition = this;
        page->SetupPage(anchorTop, anchorBottom, anchorLeft, anchorRight);
        if (page->isFirstPage) {
            CurrentPage = page;
            page->statusDO = DynamicObject::StatusDO::SHOW;
            page->node().setActive(true);
        } else {
            page->statusDO = DynamicObject::StatusDO::HIDE;
            page->node().setActive(false);
        }
    }
}

void PageTransition::GotoSpecificPage(Page* currentPage) {
    if (currentPage)
        GotoSpecificPage(currentPage, currentPage->transitionSpeed);
}

void PageTransition::GotoSpecificPage(Page* target, float speed) {
    Page* current = CurrentPage.get();
    if (isTransiting || !target || !current || target == current)
        return;
    moveTo(*target, speed);
    AddHistoricElement(current->pageId);
}

// Callers must have checked that CurrentPage is set. nextPages is searched first, so a page in
// both lists is reached by the forward slide; a page in neither starts no move.
void PageTransition::moveTo(Page& target, float speed) {
    Page& current = *CurrentPage;
    const auto holds = [&target](const std::vector<Ref<Page>>& list) {
        return std::any_of(list.begin(), list.end(),
                           [&target](const Ref<Page>& p) { return p.get() == &target; });
    };
    if (holds(current.nextPages)) {
        // The links have to be in place before the slide starts, because PlayShowTransition reads
        // nextPage. This call also computes the target's way back.
        target.PreviousPage(&current);
        current.nextPage = &target;
        target.status = Page::Status::NEXT;
        if (speed < 0.0f)
            current.PlayShowTransition();
        else
            current.PlayShowTransition(speed);
        return;
    }
    if (holds(current.previousPages)) {
        target.nextPage = &current;
        current.status = Page::Status::NEXT;
        current.PreviousPage(&target);
        if (speed < 0.0f)
            current.PlayHideTransition();
        else
            current.PlayHideTransition(speed);
    }
}

void PageTransition::GotoPreviousPage() {
    if (historicPreviousPage.empty())
        return;
    Page* target = GetPage(historicPreviousPage.back());
    // A request during a move leaves the history untouched, so the same step back can be asked for
    // again.
    if (isTransiting)
        return;
    // Calls moveTo directly, since GotoSpecificPage would also record the page being left in the
    // history.
    if (target && CurrentPage)
        moveTo(*target, -1.0f);
    RemoveLastHistoricElement();
}

void PageTransition::JumpToPage(int currentPage) {
    if (isTransiting)
        return;
    if (CurrentPage)
        log::info(CurrentPage->node().name());
    Page* target = currentPage >= 0 && currentPage < static_cast<int>(pages.size())
                       ? pages[static_cast<std::size_t>(currentPage)].get()
                       : nullptr;
    if (!target) {
        log::error("Can't find page " + std::to_string(currentPage));
        return;
    }
    // A speed of 0 is not negative, so moveTo passes it on instead of using the page's own speed.
    GotoSpecificPage(target, 0.0f);
}

int PageTransition::GetPage(const Page* page) const {
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (page && pages[i].get() == page)
            return static_cast<int>(i);
    }
    return -1;
}

Page* PageTransition::GetPage(const std::string& pageId) const {
    for (const Ref<Page>& page : pages) {
        if (page && page->pageId == pageId)
            return page.get();
    }
    return nullptr;
}

void PageTransition::AddHistoricElement(const std::string& pageId) {
    const Page* page = GetPage(pageId);
    if (page && page->isFirstPage)
        historicPreviousPage.clear();
    else
        historicPreviousPage.push_back(pageId);
}

void PageTransition::RemoveLastHistoricElement() {
    if (!historicPreviousPage.empty())
        historicPreviousPage.pop_back();
}

}  // namespace korvel
