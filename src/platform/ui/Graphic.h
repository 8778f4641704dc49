#pragma once
// Base of the widgets that draw something (Text, Image). A graphic also gives its rectangle
// as a tap area when `raycastTarget` is set, whatever its alpha: a fully transparent image
// still catches taps, as invisible buttons need.

#include "platform/core/Component.h"
#include "platform/core/Reflect.h"
#include "platform/math/Color.h"
#include "platform/ui/UiDrawList.h"

namespace cy {

class RectTransform;

class Graphic : public Component {
public:
    /// Tint and opacity, channels 0..1.
    Color color = Color::White();
    /// Its rectangle catches taps.
    bool raycastTarget = true;

    RectTransform* rectTransform() const;
    /// Extra opacity set by the widget that owns this graphic (a toggle's checkmark), 0..1.
    /// Not saved: the owner sets it again when woken.
    float ownerAlpha() const { return ownerAlpha_; }
    void SetOwnerAlpha(float alpha);

    /// Writes the kind-specific part of a draw item (text, picture, fill).
    virtual void FillDrawItem(UiDrawItem& item) const = 0;
    /// Nothing to draw even with alpha (an empty text).
    virtual bool IsEmpty() const { return false; }

    void Awake() override;

private:
    float ownerAlpha_ = 1.f;
};

/// Adds the fields every graphic shares to a widget type's content description.
template <class T> ComponentType<T>& AddGraphicFields(ComponentType<T>& type) {
    return type.Field("color", &Graphic::color).Field("raycastTarget", &Graphic::raycastTarget);
}

}  // namespace cy
