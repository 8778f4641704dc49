/*
 * Stores tyre marks as sections in a ring, addressed by ids that keep growing, with the slot being
 * the id modulo the ring size. AddSkidMark writes the next section and links it to the one before
 * by id, and ForEachQuad later turns each surviving link into a quad. Sections are never removed
 * singly: an old one disappears when a new id lands on its slot.
 */
#include "platform/render/SkidMarks.h"

#include <algorithm>

#include <glm/geometric.hpp>

#include "platform/core/Engine.h"
#include "platform/core/Reflect.h"
#include "platform/render/RenderSystem.h"

namespace cy {

// At least two sections are kept, since a quad needs two and Slot divides by the size. A changed
// maxMarks empties the ring and restarts the ids.
void SkidMarks::Reserve() {
    const auto want = static_cast<std::size_t>(std::max(2, maxMarks));
    if (sections_.size() == want) return;
    sections_.assign(want, Section{});
    nextId_ = 0;
}

// Only the newest ids still own their slots: with 4 sections and nextId_ at 10, ids 6 to 9 are
// alive.
bool SkidMarks::Alive(std::int64_t id) const {
    return id >= 0 && id < nextId_ && id >= nextId_ - static_cast<std::int64_t>(sections_.size());
}

int SkidMarks::AddSkidMark(glm::vec3 position, glm::vec3 normal, float width, float alpha, int lastIndex) {
    Reserve();
    const float nlen = glm::length(normal);
    normal = nlen > 1e-6f ? normal / nlen : glm::vec3(0.f, 1.f, 0.f);
    // The oldest section is about to be overwritten: it cannot continue a strip.
    const bool canJoin = Alive(lastIndex) && Slot(lastIndex) != Slot(nextId_);
    // With 4 sections and nextId_ at 10, id 6 is alive but shares slot 2 with the new section, so
    // passing it starts a new strip.
    Section* prev = canJoin ? &sections_[Slot(lastIndex)] : nullptr;
    glm::vec3 dir(0.f);
    if (prev) {
        dir = position - prev->position;
        if (glm::length(dir) < minDistance) return lastIndex;
    }
    Section& s = sections_[Slot(nextId_)];
    // Wipes the old occupant's link and edges, which a strip's first point would otherwise
    // inherit. The slots differ, so prev stays intact.
    s = Section{};
    s.position = position + normal * groundOffset;
    s.normal = normal;
    s.alpha = std::clamp(alpha, 0.f, 1.f);
    s.width = width;
    if (prev) {
        s.prev = lastIndex;
        // Across the direction of travel, on the ground: right = up x forward in our frame.
        glm::vec3 side = glm::cross(normal, dir);
        const float len = glm::length(side);
        // Movement along the normal gives a zero cross product, so the x axis stands in to avoid
        // dividing by zero.
        side = len > 1e-6f ? side / len : glm::vec3(1.f, 0.f, 0.f);
        s.left = s.position - side * (width * 0.5f);
        s.right = s.position + side * (width * 0.5f);
        s.hasEdge = true;
        // A strip's first point had no direction, so it borrows this segment's side with its own
        // width. Later edges stay as they are, which makes neighbouring quads share an edge.
        if (!prev->hasEdge) {
            prev->left = prev->position - side * (prev->width * 0.5f);
            prev->right = prev->position + side * (prev->width * 0.5f);
            prev->hasEdge = true;
        }
    }
    ++version_;
    return static_cast<int>(nextId_++);
}

// Ids restart at 0, so wheels should begin again with -1 rather than pass an index from before.
void SkidMarks::Clear() {
    std::fill(sections_.begin(), sections_.end(), Section{});
    nextId_ = 0;
    ++version_;
}

int SkidMarks::quadCount() const {
    int n = 0;
    ForEachQuad([&n](const SkidQuad&) { ++n; });
    return n;
}

void SkidMarks::Awake() { Reserve(); }

void SkidMarks::OnEnable() {
    if (Engine* e = Engine::Current()) e->GetOrCreateSystem<RenderSystem>().skidMarks().Add(this);
}

void SkidMarks::OnDisable() {
    // The system is looked up without creating it, so disabling never brings a new RenderSystem
    // into being.
    if (Engine* e = Engine::Current())
        if (RenderSystem* s = e->GetSystem<RenderSystem>()) s->skidMarks().Remove(this);
}

namespace {
const bool registered = [] {
    ComponentType<SkidMarks>("SkidMarks")
        .Field("maxMarks", &SkidMarks::maxMarks)
        .Field("minDistance", &SkidMarks::minDistance)
        .Field("groundOffset", &SkidMarks::groundOffset)
        .Field("material", &SkidMarks::material);
    return true;
}();
}  // namespace

}  // namespace cy
