/*
 * Flies a set of buttons between a hidden start and an open position, each along its own anchors.
 * OpenMenu and CloseMenu act only from the matching resting state, sort the items and start a
 * routine, which launches one tween sequence per usable item after its delay. The completion of a
 * scale tween then moves the status on. Both calls, and enabling the component, go through
 * stopFlights, whose counter marks earlier flights as outdated so that their late completions are
 * ignored.
 */
#include "widgets/menu3d.h"

#include <algorithm>
#include <string>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/tween/easing.h"
#include "engine/tween/tween_manager.h"

namespace korvel {

namespace {

PathOptions menuPath() {
    PathOptions options;
    options.resolution = 5;
    return options;
}

}  // namespace

bool Menu3D::usable(const MenuItem& item) {
    // Two anchors are the minimum because the starting one is left out of the waypoints, and the
    // flights read pathWaypoints.front() without a check.
    if (!item.button || item.anchors.size() < 2)
        return false;
    return std::all_of(item.anchors.begin(), item.anchors.end(),
                       [](const Ref<Node>& anchor) { return static_cast<bool>(anchor); });
}

void Menu3D::start() {
    status = MenuBurgerStatus::CLOSED;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!usable(items[i]))
            log::warning("Menu3D " + node().name() + ": item " + std::to_string(i) +
                         " needs a button and at least two anchors; it stays still");
    }
}

void Menu3D::onEnable() {
    stopFlights();
    for (const MenuItem& item : items) {
        if (!usable(item))
            continue;
        Transform& button = item.button->transform();
        button.setPosition(item.anchors.front()->transform().position());
        button.setLocalScale(Vector3::zero());
    }
    status = MenuBurgerStatus::CLOSED;
}

void Menu3D::OpenMenu() {
    if (status != MenuBurgerStatus::CLOSED)
        return;
    stopFlights();
    std::stable_sort(items.begin(), items.end(), [](const MenuItem& a, const MenuItem& b) {
        return a.anchors.size() > b.anchors.size();
    });
    // Set before the routine starts, because a routine that finds no usable item reports arrival
    // itself and that result must not be overwritten.
    status = MenuBurgerStatus::OPENING;
    routine_ = startRoutine(openRoutine(flight_));
}

void Menu3D::CloseMenu() {
    if (status != MenuBurgerStatus::OPENED)
        return;
    stopFlights();
    // The order is ascending, but closeRoutine walks it from the back, so the longest paths leave
    // first here too. Ties come out reversed: anchor counts A3, B2, C3 open as A, C, B and close
    // as C, A, B.
    std::stable_sort(items.begin(), items.end(), [](const MenuItem& a, const MenuItem& b) {
        return a.anchors.size() < b.anchors.size();
    });
    status = MenuBurgerStatus::CLOSING;
    routine_ = startRoutine(closeRoutine(flight_));
}

void Menu3D::stopFlights() {
    ++flight_;
    stopRoutine(routine_);
    for (const TweenHandle& sequence : sequences_)
        sequence.kill();
    sequences_.clear();
}

// Once flight_ has moved on to 4, a completion from flight 3 changes nothing.
void Menu3D::finishFlight(unsigned flight, MenuBurgerStatus reached) {
    // The first button to arrive already counts as arrival of the whole menu.
    if (flight == flight_)
        status = reached;
}

Routine Menu3D::openRoutine(unsigned flight) {
    TweenManager& tweens = world().tweens();
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Delays add up, since each wait holds back the items after it: 0.1 and 0.2 start two
        // buttons at 0.1 and 0.3. An unusable item still spends its delay.
        if (items[i].delayBeforeStart != 0.0f)
            co_await seconds(items[i].delayBeforeStart);
        // Taken after the wait, so that no reference into the vector is held while the routine is
        // suspended.
        MenuItem& item = items[i];
        if (!usable(item))
            continue;
        Transform& button = item.button->transform();
        button.setPosition(item.anchors.front()->transform().position());
        button.setLocalScale(Vector3::zero());
        item.pathWaypoints.clear();
        for (std::size_t a = 1; a < item.anchors.size(); ++a)
            item.pathWaypoints.push_back(item.anchors[a]->transform().position());

        TweenSequence& sequence = tweens.sequence();
        if (item.pathWaypoints.size() > 1) {
            sequence.append(tweens.path(button, item.pathWaypoints, speed, menuPath())
                                .setEase(Ease::InOutCirc));
        } else {
            sequence.append(tweens.move(button, item.pathWaypoints.front(), speed));
            sequence.setEase(Ease::InOutCirc);
        }
        sequence.insert(0.0f, tweens.scale(button, Vector3::one(), speed)
                                  .setEase(Ease::OutCirc)
                                  .onComplete([this, flight] {
                                      finishFlight(flight, MenuBurgerStatus::OPENED);
                                  }));
        sequence.setLink(*this);
        sequences_.push_back(sequence);
    }
    // Without a sequence no completion will ever come, and the status would stay at OPENING, from
    // which both OpenMenu and CloseMenu return at once.
    if (sequences_.empty())
        finishFlight(flight, MenuBurgerStatus::OPENED);
}

Routine Menu3D::closeRoutine(unsigned flight) {
    TweenManager& tweens = world().tweens();
    for (std::size_t i = items.size(); i-- > 0;) {
        if (items[i].delayBeforeClose != 0.0f)
            co_await seconds(items[i].delayBeforeClose);
        MenuItem& item = items[i];
        if (!usable(item))
            continue;
        Transform& button = item.button->transform();
        button.setLocalScale(Vector3::one());
        button.setPosition(item.anchors.back()->transform().position());
        item.pathWaypoints.clear();
        // Begins at the last anchor but one, as the button already stands on the last: four
        // anchors give indices 2, 1, 0.
        for (std::size_t a = item.anchors.size() - 1; a-- > 0;)
            item.pathWaypoints.push_back(item.anchors[a]->transform().position());

        TweenSequence& sequence = tweens.sequence();
        if (item.pathWaypoints.size() > 1) {
            sequence.append(tweens.path(button, item.pathWaypoints, speed, menuPath())
                                .setEase(Ease::InOutCirc));
        } else {
            sequence.append(
                tweens.move(button, item.pathWaypoints.front(), speed).setEase(Ease::InOutCirc));
        }
        // The shrink fills the second half of the flight: with speed 0.5 it starts at 0.25 and
        // ends together with the move at 0.5.
        sequence.insert(speed * 0.5f, tweens.scale(button, Vector3::zero(), speed * 0.5f)
                                          .setEase(Ease::OutCirc)
                                          .onComplete([this, flight] {
                                              finishFlight(flight, MenuBurgerStatus::CLOSED);
                                          }));
        sequence.setLink(*this);
        sequences_.push_back(sequence);
    }
    if (sequences_.empty())
        finishFlight(flight, MenuBurgerStatus::CLOSED);
}

}  // namespace korvel
