/*
 * Turns the visits of one UiSystem walk into draw items, keeping their order and dropping what
 * would not show.
 */
#include "platform/ui/UiDrawList.h"

#include "platform/ui/Graphic.h"
#include "platform/ui/UiSystem.h"

namespace cy {

void CollectUiDrawList(std::vector<UiDrawItem>& out) {
    out.clear();
    UiSystem* ui = UiSystem::Find();
    if (!ui) return;
    for (const UiVisit& v : ui->Walk()) {
        const Graphic& g = *v.graphic;
        const float alpha = g.color.a * v.groups.alpha * g.ownerAlpha();
        // Written as !(x > 0) so that a NaN alpha or size is dropped too.
        if (!(alpha > 0.f) || !(v.size.x > 0.f) || !(v.size.y > 0.f) || g.IsEmpty()) continue;
        UiDrawItem& item = out.emplace_back();
        g.FillDrawItem(item);
        item.rect = {v.centre.x - v.size.x * 0.5f, v.centre.y - v.size.y * 0.5f, v.size.x, v.size.y};
        item.rotation = v.rotation;
        item.color = g.color;
        item.color.a = alpha;
        item.sortingOrder = v.sortingOrder;
        item.source = &g;
        // Must follow FillDrawItem: 14 units at scale 2 become 28 pixels.
        item.fontSize *= v.verticalScale;
    }
}

}  // namespace cy
