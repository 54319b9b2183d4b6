#pragma once

#include <string>
#include <vector>

#include "engine/scene/behaviour.h"
#include "engine/scene/object.h"
#include "engine/ui/rect_transform.h"
#include "ui/page.h"

namespace korvel {

// The controller of a page set: the current page, one move at a time, and the history of the
// pages left so that a step back returns along the path taken.
class PageTransition : public Behaviour {
  public:
    std::vector<Ref<Page>> pages;
    Ref<RectTransform> anchorTop;
    Ref<RectTransform> anchorBottom;
    Ref<RectTransform> anchorLeft;
    Ref<RectTransform> anchorRight;
    std::vector<std::string> historicPreviousPage;
    Ref<Page> CurrentPage;
    bool isTransiting = false;

    void start() override { Init(); }

    void Init();
    void GotoSpecificPage(Page* currentPage);
    void GotoSpecificPage(Page* currentPage, float speed);
    void GotoPreviousPage();
    void JumpToPage(int currentPage);
    int GetPage(const Page* page) const;
    Page* GetPage(const std::string& pageId) const;
    void AddHistoricElement(const std::string& pageId);
    void RemoveLastHistoricElement();

  private:
    // Starts the move from the current page to `target` when one of its lists holds it.
    // `speed` < 0 moves at the current page's own speed.
    void moveTo(Page& target, float speed);
};

}  // namespace korvel
