#pragma once
// Keeps the Text on the same object showing `term` in the current language: translated when
// switched on and again after every language change while on.

#include <string>

#include "platform/core/Component.h"

namespace cy {

class LocalizedText final : public Component {
public:
    /// The localization term, e.g. "READY".
    std::string term;

    /// Changes the term and shows its translation at once (when switched on).
    void SetTerm(std::string newTerm);
    /// Writes the translation into the Text now.
    void Refresh();

    void OnEnable() override;
    void OnDisable() override;

private:
    int subscription_ = 0;
    bool warnedNoText_ = false;
};

}  // namespace cy
