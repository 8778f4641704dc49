#include "platform/physics/CompoundChildBoxes.h"

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace cy::detail {

namespace {

// One object's boxes in the running narrowphase.
struct Entry {
    const btCollisionObject* object = nullptr;
    const btCollisionShape* shape = nullptr;
    std::uint64_t epoch = 0;  // the narrowphase the entry belongs to
    int revision = -1;        // the compound's update revision and child count, when children were reset
    int count = -1;
    std::uint64_t childrenEpoch = 0;  // the narrowphase `children` were reset in
    std::uint64_t boxEpoch = 0;       // and the one `boxMin`/`boxMax` were made in
    btVector3 boxMin{0, 0, 0}, boxMax{0, 0, 0};
    ChildBoxes children;
};

// By world array index; grown only when no narrowphase runs, and each entry stays where it is.
std::vector<std::unique_ptr<Entry>>& Entries() {
    thread_local std::vector<std::unique_ptr<Entry>> entries;
    return entries;
}
// Plain values, so that reaching them needs no thread-local initialisation check.
thread_local std::unique_ptr<Entry>* g_entries = nullptr;  // Entries()' data
thread_local std::uint64_t g_epochs = 0;  // narrowphases begun on this thread
thread_local std::uint64_t g_epoch = 0;   // the running one (0: none)
thread_local int g_objects = 0;           // entries usable in it
thread_local std::uint64_t g_stamps = 0;  // stamps handed out to ChildBoxes

// The running narrowphase's entry of a top-level wrapper's object, or null.
Entry* Find(const btCollisionObjectWrapper& wrap) {
    if (g_epoch == 0) return nullptr;
    const btCollisionObject* object = wrap.getCollisionObject();
    // A nested wrapper has a child's pose or shape, not its object's.
    if (&wrap.getWorldTransform() != &object->getWorldTransform() || wrap.getCollisionShape() != object->getCollisionShape())
        return nullptr;
    const int index = object->getWorldArrayIndex();
    if (index < 0 || index >= g_objects) return nullptr;
    Entry& e = *g_entries[index];
    if (e.epoch != g_epoch || e.object != object || e.shape != wrap.getCollisionShape()) {
        e.object = object;
        e.shape = wrap.getCollisionShape();
        e.epoch = g_epoch;
        e.childrenEpoch = 0;
        e.boxEpoch = 0;
    }
    return &e;
}

void WorldBox(Entry& e, const btCollisionObjectWrapper& wrap, btVector3& min, btVector3& max) {
    if (e.boxEpoch != g_epoch) {
        wrap.getCollisionShape()->getAabb(wrap.getWorldTransform(), e.boxMin, e.boxMax);
        e.boxEpoch = g_epoch;
    }
    min = e.boxMin;
    max = e.boxMax;
}

}  // namespace

void ChildBoxes::Reset(int n) {
    if (made.size() < n) {
        pose.resize(n, btTransform::getIdentity());
        min.resize(n, btVector3(0, 0, 0));
        max.resize(n, btVector3(0, 0, 0));
        made.resize(n, 0);
    }
    stamp = ++g_stamps;  // 64 bits: never wraps
}

ChildBoxes* SharedChildBoxes(const btCollisionObjectWrapper& wrap, const btCompoundShape& c, btVector3* worldMin,
                             btVector3* worldMax) {
    Entry* e = Find(wrap);
    if (!e) return nullptr;
    if (worldMin) WorldBox(*e, wrap, *worldMin, *worldMax);
    const int n = c.getNumChildShapes();
    if (e->childrenEpoch != g_epoch || e->revision != c.getUpdateRevision() || e->count != n) {
        e->children.Reset(n);
        e->revision = c.getUpdateRevision();
        e->count = n;
        e->childrenEpoch = g_epoch;
    }
    return &e->children;
}

void ShapeWorldBox(const btCollisionObjectWrapper& wrap, btVector3& min, btVector3& max) {
    Entry* e = Find(wrap);
    if (e)
        WorldBox(*e, wrap, min, max);
    else
        wrap.getCollisionShape()->getAabb(wrap.getWorldTransform(), min, max);
}

NarrowphaseScope::NarrowphaseScope(int objects) : outerEpoch_(g_epoch), outerObjects_(g_objects) {
    std::vector<std::unique_ptr<Entry>>& entries = Entries();
    // Within another narrowphase (never in our game) its entries must stay where they are.
    if (outerEpoch_ == 0)
        while (static_cast<int>(entries.size()) < objects) entries.push_back(std::make_unique<Entry>());
    g_entries = entries.data();
    g_epoch = ++g_epochs;
    g_objects = std::min(objects, static_cast<int>(entries.size()));
}

NarrowphaseScope::~NarrowphaseScope() {
    g_epoch = outerEpoch_;
    g_objects = outerObjects_;
}

}  // namespace cy::detail
