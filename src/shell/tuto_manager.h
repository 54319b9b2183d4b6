#pragma once

#include <string>

#include "engine/scene/behaviour.h"
#include "engine/scene/node.h"

namespace korvel {

// The main menu's three-page tutorial: it always opens on its first page; its buttons turn the
// pages, go back to the menu, start the AR screen or open `url` in the system's browser.
class TutoManager : public Behaviour {
  public:
    Ref<Node> demo1;
    Ref<Node> demo2;
    Ref<Node> demo3;
    std::string url;

    void start() override;

    void gotoDemo2();
    void gotoDemo3();
    void backToMenu();
    void launchAR_AUTO();
    void launchURL();

  private:
    void show(const Ref<Node>& page);
};

}  // namespace korvel
