/*
 * Edits one line of text from the typed input of each frame. Update applies the keys to a copy of
 * the text and passes it on to set, the path shared by typing and setText, which filters, stores,
 * refreshes the label and placeholder, then notifies. Focus and the EventSystem's selection are
 * kept in step both ways, so activate and deactivate can cause a callback that reaches them again,
 * and they rely on focused_ to stop it.
 */
#include "engine/ui/input_field.h"

#include <algorithm>
#include <string_view>

#include "engine/core/input.h"
#include "engine/core/world.h"
#include "engine/ui/event_system.h"
#include "engine/ui/utf8.h"

namespace korvel {

namespace {

bool asciiAlnum(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

// Focus is left out, so a copy starts unfocused even when the source is being edited.
InputField::InputField(const InputField& other)
    : Cloneable<InputField, Selectable>(other),
      contentType(other.contentType),
      characterLimit(other.characterLimit),
      textComponent(other.textComponent),
      placeholder(other.placeholder),
      onValueChanged(other.onValueChanged),
      onEndEdit(other.onEndEdit),
      text_(other.text_) {}

bool InputField::accepts(char32_t c, const std::u32string& sofar) const {
    if (c < 0x20 || c == 0x7F || c == 0xFFFD)
        return false;
    switch (contentType) {
        case InputContentType::Standard:
            return true;
        case InputContentType::EmailAddress:
            if (c == '@')
                return sofar.find(U'@') == std::u32string::npos;
            return asciiAlnum(c) || std::u32string_view(U"!#$%&'*+-/=?^_`{|}~.").find(c) !=
                                        std::u32string_view::npos;
        case InputContentType::PhoneNumber:
            return (c >= '0' && c <= '9') ||
                   std::u32string_view(U"+-.() ").find(c) != std::u32string_view::npos;
    }
    return false;
}

std::string InputField::filtered(std::string_view text) const {
    std::u32string kept;
    for (char32_t c : utf8::decode(text)) {
        // The limit counts the characters kept, not the refused ones: with a limit of 3, "a", a
        // tab and "bcd" give "abc".
        if (characterLimit > 0 && kept.size() >= static_cast<std::size_t>(characterLimit))
            break;
        if (accepts(c, kept))
            kept.push_back(c);
    }
    return utf8::encode(kept);
}

void InputField::setText(std::string_view text) {
    set(text, true);
}

void InputField::setTextWithoutNotify(std::string_view text) {
    set(text, false);
}

void InputField::set(std::string_view text, bool notify) {
    std::string next = filtered(text);
    // Compares after filtering, so a text whose new characters were all refused counts as
    // unchanged and notifies nobody. Update relies on this, as it calls setText on every focused
    // frame.
    if (next == text_)
        return;
    text_ = std::move(next);
    show();
    if (notify)
        onValueChanged.invoke(text_);
}

void InputField::show() const {
    if (Label* label = textComponent.get()) {
        // Typed markup has to appear as plain characters.
        label->richText = false;
        label->setText(text_);
    }
    if (Graphic* p = placeholder.get())
        p->setEnabled(text_.empty());
}

void InputField::activate() {
    if (focused_ || !isInteractable())
        return;
    focused_ = true;
    if (EventSystem* events = EventSystem::current(world());
        events && events->selected() != &node())
        events->setSelected(&node());
}

void InputField::deactivate() {
    if (!focused_)
        return;
    // Cleared first, because setSelected below calls onDeselect, which comes back here. When
    // another node took the selection, selected() already names that one and it is left alone.
    focused_ = false;
    if (EventSystem* events = EventSystem::current(world());
        events && events->selected() == &node())
        events->setSelected(nullptr);
    onEndEdit.invoke(text_);
}

void InputField::onPointerClick(PointerEventData&) {
    activate();
}

void InputField::onSelect() {
    activate();
}

void InputField::onDeselect() {
    deactivate();
}

void InputField::onEnable() {
    show();
}

void InputField::onDisable() {
    Selectable::onDisable();
    deactivate();
}

void InputField::update() {
    if (!focused_)
        return;
    if (!isInteractable()) {
        deactivate();
        return;
    }
    const Input& input = world().input();
    std::u32string typed = utf8::decode(input.inputString());
    std::u32string current = utf8::decode(text_);
    bool submit = input.getKeyDown(KeyCode::Return);
    if (input.getKeyDown(KeyCode::Backspace) && !current.empty())
        current.pop_back();
    for (char32_t c : typed) {
        if (c == '\b') {
            if (!current.empty())
                current.pop_back();
        } else if (c == '\n' || c == '\r') {
            // Anything typed after the line break in the same frame is dropped.
            submit = true;
            break;
        } else {
            current.push_back(c);
        }
    }
    // Comes before deactivate so that onEndEdit reports the characters typed in the same frame as
    // Return.
    setText(utf8::encode(current));
    if (submit)
        deactivate();
}

}  // namespace korvel
