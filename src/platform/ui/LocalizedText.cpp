/*
 * Writes the translation of a term into the Text on the same object. Refresh does the work,
 * whether called by OnEnable, SetTerm or the language-change subscription, which lasts from
 * OnEnable to OnDisable.
 */
#include "platform/ui/LocalizedText.h"

#include <spdlog/spdlog.h>

#include "platform/core/GameObject.h"
#include "platform/core/Reflect.h"
#include "platform/services/Localization.h"
#include "platform/ui/Text.h"

namespace cy {

void LocalizedText::Refresh() {
    Text* text = GetComponent<Text>();
    if (!text) {
        // The flag is never cleared, so a component reports a missing Text once, not at every
        // language change.
        if (!warnedNoText_) spdlog::error("LocalizedText :: '{}' has no Text to write '{}' into", gameObject().name, term);
        warnedNoText_ = true;
        return;
    }
    // An empty term leaves whatever the label holds (a label filled by code).
    if (term.empty()) return;
    text->text = Localization::Get().Translate(term);
}

void LocalizedText::SetTerm(std::string newTerm) {
    term = std::move(newTerm);
    // While switched off only the term is stored; OnEnable translates it later.
    if (isActiveAndEnabled()) Refresh();
}

void LocalizedText::OnEnable() {
    Refresh();
    // The callback captures this, so OnDisable must end the subscription. An id of 0 means not
    // subscribed, which prevents a second one.
    if (subscription_ == 0) subscription_ = Localization::Get().Subscribe([this](const std::string&) { Refresh(); });
}

void LocalizedText::OnDisable() {
    if (subscription_ != 0) Localization::Get().Unsubscribe(subscription_);
    subscription_ = 0;
}

namespace {
const bool registered = [] {
    ComponentType<LocalizedText>("LocalizedText").Field("term", &LocalizedText::term);
    return true;
}();
}  // namespace

}  // namespace cy
