/*
 * Lays out the canvas trees and tracks what each pointer presses. Walk sorts the active root
 * canvases and descends each one through VisitObject, which fills the shared visit buffer that
 * drawing and hit tests read. Pointer events hit-test against a fresh walk, and Grab and LetGo
 * keep a widget's press count in step with its down and up handlers. Those handlers may call back
 * into this class, so a press is copied out of the list, or looked up again, around them.
 */
#include "platform/ui/UiSystem.h"

#include <algorithm>
#include <cmath>

#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include <typeinfo>

#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/HoldButton.h"
#include "platform/ui/Image.h"
#include "platform/ui/LocalizedText.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Slider.h"
#include "platform/ui/SteeringWheel.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"
#include "platform/ui/ToggleGroup.h"
#include "platform/ui/UiRaycaster.h"

namespace cy {

UiSystem* UiSystem::Find() {
    Engine* e = Engine::Current();
    return e ? e->GetSystem<UiSystem>() : nullptr;
}

std::uint64_t UiSystem::AddCanvas(Canvas* canvas) {
    if (std::find(canvases_.begin(), canvases_.end(), canvas) == canvases_.end()) canvases_.push_back(canvas);
    // A new serial is handed out even when the canvas is already listed. On equal sortingOrder,
    // Walk puts the larger enableSerial later, hence on top.
    return nextSerial_++;
}

void UiSystem::RemoveCanvas(Canvas* canvas) { std::erase(canvases_, canvas); }

const std::vector<UiVisit>& UiSystem::Walk() {
    // The buffers are cleared but keep their capacity. Hit tests walk too, so a reference returned
    // earlier shows the new contents after one.
    visits_.clear();
    ordered_.clear();
    for (Canvas* c : canvases_)
        if (c->isActiveAndEnabled() && !c->gameObject().isDestroying() && c->isRootCanvas()) ordered_.push_back(c);
    // Insertion sort: stable, in place (std::stable_sort may allocate), and canvases are few.
    for (std::size_t i = 1; i < ordered_.size(); ++i) {
        Canvas* c = ordered_[i];
        // Shifts larger entries up until the slot for c is free. With orders 0, 5, 2, the 5 moves
        // to the last slot, the 0 stops the loop and 2 lands between them.
        std::size_t j = i;
        for (; j > 0; --j) {
            const Canvas* p = ordered_[j - 1];
            const bool after = p->sortingOrder > c->sortingOrder ||
                               (p->sortingOrder == c->sortingOrder && p->enableSerial() > c->enableSerial());
            if (!after) break;
            ordered_[j] = ordered_[j - 1];
        }
        ordered_[j] = c;
    }
    for (Canvas* c : ordered_) VisitObject(c->gameObject(), UiRect{}, GroupState{}, c->sortingOrder, c);
    return visits_;
}

namespace {

// What a component is to the walk. The widget types are told apart by their type_info's
// address first (one per type in the executable), which is far cheaper than dynamic_cast;
// anything else (game components, other graphics) goes through dynamic_cast.
enum class Role { None, Rect, Group, Canvas, Graphic };

Role RoleOf(Component* c, Graphic*& graphic) {
    // Dereferencing gives the dynamic type, so a class derived from Image matches none of the
    // exact tests and is caught by the casts further down.
    const std::type_info* t = &typeid(*c);
    if (t == &typeid(RectTransform)) return Role::Rect;
    if (t == &typeid(Image) || t == &typeid(Text)) {
        graphic = static_cast<Graphic*>(c);
        return Role::Graphic;
    }
    if (t == &typeid(CanvasGroup)) return Role::Group;
    if (t == &typeid(Canvas)) return Role::Canvas;
    // Listed only for speed: without this line these widgets would go through the casts below
    // before coming out as None.
    if (t == &typeid(Button) || t == &typeid(Slider) || t == &typeid(Toggle) || t == &typeid(ToggleGroup) ||
        t == &typeid(LocalizedText) || t == &typeid(HoldButton) || t == &typeid(SteeringWheel))
        return Role::None;
    if (dynamic_cast<RectTransform*>(c)) return Role::Rect;
    if (dynamic_cast<CanvasGroup*>(c)) return Role::Group;
    if (dynamic_cast<Canvas*>(c)) return Role::Canvas;
    if ((graphic = dynamic_cast<Graphic*>(c))) return Role::Graphic;
    return Role::None;
}

}  // namespace

void UiSystem::VisitObject(GameObject& object, const UiRect& parentRect, GroupState groups, int sortingOrder,
                           Canvas* rootCanvas) {
    // Parents are recorded before their children, so children are drawn over them. `groups` is
    // passed by value, so what this branch applies does not leak into its siblings.
    RectTransform* rt = nullptr;
    CanvasGroup* group = nullptr;
    Canvas* nested = nullptr;
    bool hasGraphic = false;
    const Component* ownTransform = &object.transform();
    for (const auto& owned : object.components()) {
        Component* c = owned.get();
        if (c == ownTransform) continue;
        Graphic* g = nullptr;
        switch (RoleOf(c, g)) {
            case Role::Rect:
                if (!rt) rt = static_cast<RectTransform*>(c);
                break;
            case Role::Group:
                if (!group) group = static_cast<CanvasGroup*>(c);
                break;
            case Role::Canvas:
                // The root's own canvas is not collected here, because Walk has already checked
                // that it is enabled.
                if (!nested && !rootCanvas) nested = static_cast<Canvas*>(c);
                break;
            case Role::Graphic:
                hasGraphic = hasGraphic || g->enabled();
                break;
            case Role::None:
                break;
        }
    }
    if (nested && !nested->enabled()) return;  // a switched-off inner canvas hides its branch
    UiRect rect;
    // Without a RectTransform the rectangle stays empty. The object's own graphics are then
    // skipped, and its children are laid out against a zero-sized parent.
    if (rt) rect = rootCanvas ? rootCanvas->ApplyRootLayout(*rt) : rt->LayoutInParent(parentRect);
    if (group) groups = Apply(groups, *group);

    if (hasGraphic && rt) {
        const glm::mat4& m = object.transform().localToWorldMatrix();
        // With w = 1 the centre picks up the matrix's translation; the axes below use w = 0, so
        // they carry rotation and scale only.
        const glm::vec4 centre = m * glm::vec4(rect.center(), 0.f, 1.f);
        const glm::vec4 axisX = m * glm::vec4(rect.width, 0.f, 0.f, 0.f);
        const glm::vec4 axisY = m * glm::vec4(0.f, rect.height, 0.f, 0.f);
        const glm::vec4 unitX = m * glm::vec4(1.f, 0.f, 0.f, 0.f);
        const glm::vec4 unitY = m * glm::vec4(0.f, 1.f, 0.f, 0.f);
        UiVisit v;
        v.centre = {centre.x, centre.y};
        // The length of each transformed side: a width of 100 under a scale of 2 gives 200,
        // whatever the rotation.
        v.size = {std::sqrt(axisX.x * axisX.x + axisX.y * axisX.y), std::sqrt(axisY.x * axisY.x + axisY.y * axisY.y)};
        // Measured on the unit axis, so a rectangle of zero width still has an angle. A unit axis
        // of (0, 2) gives 90 degrees. When y is zero, atan2 is not needed: the axis points right
        // (0) or left (180).
        v.rotation = unitX.y != 0.f ? glm::degrees(std::atan2(unitX.y, unitX.x)) : (unitX.x < 0.f ? 180.f : 0.f);
        v.verticalScale = std::sqrt(unitY.x * unitY.x + unitY.y * unitY.y);
        v.groups = groups;
        v.sortingOrder = sortingOrder;
        // A second pass, since the box needs the rectangle and groups that may come later in the
        // component list. Graphics on one object share the box and are recorded in component
        // order.
        for (const auto& owned : object.components()) {
            Graphic* g = nullptr;
            if (owned.get() != ownTransform && RoleOf(owned.get(), g) == Role::Graphic && g->enabled()) {
                v.graphic = g;
                visits_.push_back(v);
            }
        }
    }
    for (Transform* child : object.transform().children()) {
        GameObject& co = child->gameObject();
        // Null marks the child as not being a canvas root, so it is laid out in `rect` and a
        // switched-off canvas on it can hide its branch.
        if (co.activeSelf() && !co.isDestroying()) VisitObject(co, rect, groups, sortingOrder, nullptr);
    }
}

}  // namespace cy

namespace cy {

// --- pointers --------------------------------------------------------------------------------

void UiSystem::Grab(Press& press, Selectable* target, glm::vec2 screenPoint) {
    // The target is remembered even when it cannot be tapped, but only a counted press raises the
    // count and calls the handler. The fields are set before OnPointerDown runs.
    press.target = Ref<Selectable>(target);
    press.counted = target && target->CanBeTapped();
    if (!press.counted) return;
    ++target->pressCount_;
    target->OnPointerDown(screenPoint);
}

void UiSystem::LetGo(Press& press, glm::vec2 screenPoint) {
    Selectable* target = press.target.get();
    if (!target || !press.counted) return;
    // Cleared before the handler runs, so letting go of the same press again does nothing and each
    // counted press lowers the count once.
    press.counted = false;
    target->pressCount_ = std::max(0, target->pressCount_ - 1);
    target->OnPointerUp(screenPoint);
}

bool UiSystem::DraggedByOther(const Selectable* s, PointerId except) const {
    // Uncounted presses do not block: a finger resting on a locked slider is not dragging it.
    for (const Press& p : presses_)
        if (p.pointer != except && p.counted && p.target.get() == s) return true;
    return false;
}

Selectable* UiSystem::PressedBy(PointerId pointer) const {
    for (const Press& p : presses_)
        if (p.pointer == pointer) return p.target.get();
    return nullptr;
}

Selectable* UiSystem::PointerDown(PointerId pointer, glm::vec2 screenPoint) {
    // A down without the up before it (a lost event) ends the old press first.
    for (auto it = presses_.begin(); it != presses_.end(); ++it)
        if (it->pointer == pointer) {
            // Copied and erased first, because OnPointerUp may change presses_ and would
            // invalidate the iterator.
            Press old = *it;
            presses_.erase(it);
            LetGo(old, screenPoint);
            break;
        }
    Selectable* hit = UiHitTest(screenPoint);
    // A second finger on a slider or wheel would fight the first over it: it gets nothing.
    if (hit && hit->pointerStyle() == PointerStyle::Drag && DraggedByOther(hit, pointer)) hit = nullptr;
    Press press{pointer, {}, false, screenPoint};
    // Works on a local press that joins the list afterwards, so a handler that changes presses_
    // cannot leave this reference dangling.
    Grab(press, hit, screenPoint);
    presses_.push_back(press);
    // The down handler may have changed the widget tree; only the press's handle is trusted.
    Selectable* pressed = press.target.get();
    // Drag widgets respond to the press itself, so their tap comes now and PointerUp gives them
    // none.
    if (pressed && press.counted && pressed->pointerStyle() == PointerStyle::Drag) pressed->OnPointerTap(screenPoint);
    return press.target.get();
}

void UiSystem::PointerMove(PointerId pointer, glm::vec2 screenPoint) {
    Press* press = nullptr;
    // Points into presses_, so it must not be used after a handler has run.
    for (Press& p : presses_)
        if (p.pointer == pointer) press = &p;
    if (!press) return;
    // CancelPointers has no point of its own and releases at this one.
    press->last = screenPoint;
    Selectable* target = press->target.get();
    if (!target || !press->counted) return;
    switch (target->pointerStyle()) {
        case PointerStyle::Drag: target->OnPointerDrag(screenPoint); break;
        case PointerStyle::Hold: {
            // A thumb rolling from one arrow onto the next lets go of the first; sliding off
            // onto anything else keeps the hold, so a small slip does not drop the control.
            Selectable* under = UiHitTest(screenPoint);
            if (under && under != target && under->pointerStyle() == PointerStyle::Hold && under->CanBeTapped()) {
                LetGo(*press, screenPoint);
                // LetGo's handler may have pressed or lifted pointers: find the press again.
                for (Press& p : presses_)
                    if (p.pointer == pointer) {
                        Grab(p, under, screenPoint);
                        break;
                    }
            }
            break;
        }
        case PointerStyle::TapOnRelease: break;
    }
}

Selectable* UiSystem::PointerUp(PointerId pointer, glm::vec2 screenPoint) {
    auto it = std::find_if(presses_.begin(), presses_.end(), [pointer](const Press& p) { return p.pointer == pointer; });
    if (it == presses_.end()) return nullptr;
    Press press = *it;
    presses_.erase(it);
    // OnPointerUp comes before the tap. The target is read from the handle only afterwards, as the
    // handler may have destroyed the widget.
    LetGo(press, screenPoint);
    Selectable* pressed = press.target.get();
    if (!pressed || pressed->pointerStyle() != PointerStyle::TapOnRelease) return nullptr;
    if (UiHitTest(screenPoint) != pressed) return nullptr;  // dragged off before letting go: no tap
    pressed->OnPointerTap(screenPoint);
    return pressed;
}

void UiSystem::CancelPointers() {
    std::vector<Press> presses;
    // The list is emptied before any handler runs, so a press begun by a handler lands in presses_
    // and is not cancelled by this loop.
    presses.swap(presses_);
    for (Press& p : presses) LetGo(p, p.last);
}

}  // namespace cy
