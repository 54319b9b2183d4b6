#pragma once

#include <string>
#include <vector>

#include "engine/scene/object.h"
#include "ui/dynamic_object.h"

namespace korvel {

class PageTransition;

// A full-screen page of a page set: it knows the pages that may follow and precede it, and its
// show and hide slides are the forward and backward moves to them.
class Page : public DynamicObject {
  public:
    enum class Status { NONE = 0, CURRENT = 1, PREV = 2, NEXT = 3 };

    Ref<PageTransition> pageTransition;
    std::string pageId;
    bool isFirstPage = false;
    std::vector<Ref<Page>> previousPages;
    Ref<Page> previousPage;
    std::vector<Ref<Page>> nextPages;
    Ref<Page> nextPage;
    Status status = Status::NONE;
    Vector3 previousTransition;

    const std::vector<Ref<Page>>& PreviousPages() const { return previousPages; }
    const std::vector<Ref<Page>>& NextPages() const { return nextPages; }
    Page* NextPage() const { return nextPage.get(); }
    Page* PreviousPage() const { return previousPage.get(); }
    // Also computes the backward move that undoes the previous page's forward slide.
    void PreviousPage(Page* value);
    void NextPage(Page* value);

    void SetPageAsCurrent();
    void SetPageAsNextPage() { status = Status::NEXT; }
    void SetPageAsPreviousPage() { status = Status::PREV; }
    void SetPageAsInvisible() { status = Status::NONE; }
    void SetupPageTransition(PageTransition* p_pageTransition) {
        pageTransition = p_pageTransition;
    }

    void SetupPage(Ref<RectTransform> top, Ref<RectTransform> bottom, Ref<RectTransform> left,
                   Ref<RectTransform> right) override;
    using DynamicObject::PlayHideTransition;
    using DynamicObject::PlayShowTransition;
    // The forward move to `nextPage`.
    void PlayShowTransition(float speed) override;
    // The backward move to `previousPage`.
    void PlayHideTransition(float speed) override;
    void NextTransitionComplete();
    void PrevTransitionComplete();

  protected:
    // Takes the node's name as the page's id; Init places the page.
    void StartStep() override;

  private:
    void endMove(Page& arriving);
};

}  // namespace korvel
