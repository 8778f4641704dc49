/*
 * Hides a waypoint's mesh at scene start by switching off its MeshRenderer; an object without one
 * is left alone.
 */
#include "ai/Waypoint.h"

#include "platform/core/GameObject.h"
#include "platform/core/Reflect.h"
#include "platform/render/MeshRenderer.h"

namespace cy {

namespace {
const bool registered = [] {
    ComponentType<Waypoint>("Waypoint");
    return true;
}();
}  // namespace

void Waypoint::Start() {
    if (auto* r = GetComponent<MeshRenderer>()) r->SetEnabled(false);
}

}  // namespace cy
