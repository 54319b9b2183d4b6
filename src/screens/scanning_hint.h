#pragma once

#include "engine/scene/behaviour.h"
#include "engine/scene/object.h"

namespace korvel {

class ContentManager2;
class Node;

// Shows its node's hint while the AR screen scans, and hides it while a marker is open.
class ScanningHint : public Behaviour {
  public:
    Ref<ContentManager2> manager;
    Ref<Node> hint;

    void update() override;
};

// What the hand-driven demo's keys do, in French.
inline constexpr const char* kHandDrivenDemoHint =
    "Démo sans caméra : R reconnaît l'affiche, L la perd, F la retrouve,\n"
    "les flèches déplacent la caméra (haut, bas : plus près, plus loin).";

// The hint of the hand-driven demo at the top of the AR screen's canvas, shown while scanning.
ScanningHint& buildScanningHint(Node& canvas, ContentManager2& manager);

}  // namespace korvel
