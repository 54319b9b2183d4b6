/*
 * Starts the animations of a set together and hangs the launch actions on the one that awake found
 * to last longest; disabling the view stops them all.
 */
#include "ui/tween_anim_view.h"

#include "engine/scene/node.h"

namespace korvel {

void TweenAnimView::awake() {
    // Picks the animation that ends last; an endless one means no launch at all, whatever
    // follows it.
    float longest = 0.0f;
    bool endless = false;
    for (std::size_t i = 0; i < anims.size(); ++i) {
        TweenAnim& anim = anims[i];
        if (!anim.graphicElmt)
            anim.graphicElmt = node().getComponent<Graphic>();
        anim.Init();
        if (anim.animLoop == -1) {
            endless = true;
            continue;
        }
        // Two loops of 0.5 s count as 1.0 and beat a single run of 0.8. On a tie the earlier entry
        // stays.
        const float length = anim.animDuration * static_cast<float>(anim.animLoop);
        if (i == 0 || length > longest) {
            longest = length;
            idLongerTweener = static_cast<int>(i);
        }
    }
    if (endless || anims.empty())
        idLongerTweener = -1;
}

void TweenAnimView::onEnable() {
    if (playOnEnable)
        PlayAnim(false);
}

void TweenAnimView::onDisable() {
    for (TweenAnim& anim : anims)
        anim.StopAnimate();
}

void TweenAnimView::PlayAnim(bool reverse) {
    for (TweenAnim& anim : anims)
        anim.Animate(reverse);
    if (idLongerTweener < 0 || idLongerTweener >= static_cast<int>(anims.size()))
        return;
    // Registered on each play, after Animate, because every play creates a new tween.
    if (Tween* tween = anims[static_cast<std::size_t>(idLongerTweener)].tweener.get())
        tween->onComplete([this] { m_OnLaunchAction.invoke(); });
}

}  // namespace korvel
