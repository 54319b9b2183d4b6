#pragma once

#include <string>
#include <string_view>

#include "engine/scene/object.h"
#include "engine/ui/action_list.h"
#include "engine/ui/label.h"
#include "engine/ui/pointer_handlers.h"
#include "engine/ui/selectable.h"

namespace korvel {

enum class InputContentType {
    // Any printable character.
    Standard,
    // Letters, digits and the characters an address may hold, with a single "@".
    EmailAddress,
    // Digits and the signs of a written phone number: + - . ( ) space.
    PhoneNumber,
};

// A one-line text field. A press focuses it; while focused it takes the text typed during each
// frame (the world input's text), Backspace removes the last character, and Return, a press
// elsewhere or disabling it ends the edit, which reports the text through `onEndEdit`.
// Characters the content type does not allow, and those past `characterLimit`, are dropped,
// whether typed or set.
class InputField : public Cloneable<InputField, Selectable>,
                   public PointerClickHandler,
                   public SelectHandler {
  public:
    InputField() = default;
    InputField(const InputField& other);

    InputContentType contentType = InputContentType::Standard;
    // In characters; 0 for none.
    int characterLimit = 0;
    // Shows the text, and the placeholder while it is empty.
    Ref<Label> textComponent;
    Ref<Graphic> placeholder;
    ActionListOf<std::string> onValueChanged;
    ActionListOf<std::string> onEndEdit;

    const std::string& text() const { return text_; }
    // Filters the text as typing would, then notifies `onValueChanged` when it changed.
    void setText(std::string_view text);
    void setTextWithoutNotify(std::string_view text);

    bool isFocused() const { return focused_; }
    void activate();
    void deactivate();

    void onPointerClick(PointerEventData& data) override;
    void onSelect() override;
    void onDeselect() override;
    void onEnable() override;
    void onDisable() override;
    void update() override;

  private:
    std::string filtered(std::string_view text) const;
    bool accepts(char32_t c, const std::u32string& sofar) const;
    void set(std::string_view text, bool notify);
    void show() const;

    std::string text_;
    bool focused_ = false;
};

}  // namespace korvel
