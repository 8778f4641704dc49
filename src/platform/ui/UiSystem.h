#pragma once
// The widget layer's module in the engine: knows the active canvases and walks their trees
// (laying out each rectangle on the way) for the draw list and for hit tests, and keeps what
// each pointer (the mouse, every finger) is pressing. Its buffers are kept between walks so a
// steady HUD walks without allocating.

#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "platform/core/Engine.h"
#include "platform/core/Object.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/UiRect.h"

namespace cy {

class Canvas;
class GameObject;
class Graphic;

/// One graphic met by the walk, in draw order.
struct UiVisit {
    Graphic* graphic = nullptr;
    /// Screen pixels.
    glm::vec2 centre{0.f};
    /// Screen pixels, before rotation.
    glm::vec2 size{0.f};
    /// Degrees, counter-clockwise.
    float rotation = 0.f;
    /// Screen pixels per canvas unit along the graphic's own vertical axis.
    float verticalScale = 1.f;
    GroupState groups;
    int sortingOrder = 0;
};

class UiSystem final : public EngineSystem {
public:
    /// The current engine's widget module, or null before any canvas was switched on.
    static UiSystem* Find();

    /// Returns the canvas's place among canvases of equal sortingOrder.
    std::uint64_t AddCanvas(Canvas* canvas);
    void RemoveCanvas(Canvas* canvas);

    /// Lays out and walks every active root canvas; the visits stay valid until the next walk.
    const std::vector<UiVisit>& Walk();

    // Pointers (screen pixels, origin lower-left); see UiRaycaster.h for the rules.
    Selectable* PointerDown(PointerId pointer, glm::vec2 screenPoint);
    void PointerMove(PointerId pointer, glm::vec2 screenPoint);
    Selectable* PointerUp(PointerId pointer, glm::vec2 screenPoint);
    void CancelPointers();
    /// The widget `pointer` is pressing, or null.
    Selectable* PressedBy(PointerId pointer) const;

private:
    struct Press {
        PointerId pointer;
        Ref<Selectable> target;
        bool counted;  // the press went into the target's press count
        glm::vec2 last;
    };
    static void Grab(Press& press, Selectable* target, glm::vec2 screenPoint);
    static void LetGo(Press& press, glm::vec2 screenPoint);
    /// Whether a pointer other than `except` drags `s` already.
    bool DraggedByOther(const Selectable* s, PointerId except) const;

    /// `rootCanvas` is set for the root object of a canvas tree only.
    void VisitObject(GameObject& object, const UiRect& parentRect, GroupState groups, int sortingOrder,
                     Canvas* rootCanvas);

    std::vector<Canvas*> canvases_;
    std::vector<Canvas*> ordered_;
    std::vector<UiVisit> visits_;
    std::vector<Press> presses_;
    std::uint64_t nextSerial_ = 1;
};

}  // namespace cy
