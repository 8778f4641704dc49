#pragma once
// Procedural meshes, centred on the origin unless said otherwise. Sizes in metres; segment
// counts are clamped to sensible minimums. Every shape has smooth normals where its surface
// is smooth and split vertices along hard edges.

#include <glm/glm.hpp>

#include "platform/render/Mesh.h"

namespace cy::MeshShapes {

/// Box of `size`; with `cornerRadius` > 0 its edges and corners are rounded with
/// `cornerSegments` steps (the radius is kept within half the smallest side).
Mesh Box(glm::vec3 size = glm::vec3(1.f), float cornerRadius = 0.f, int cornerSegments = 1);
/// UV sphere; `segments` around the vertical axis, `rings` from pole to pole.
Mesh Sphere(float radius = 0.5f, int segments = 24, int rings = 16);
/// Upright cylinder with flat caps; `height` is the full height.
Mesh Cylinder(float radius = 0.5f, float height = 2.f, int segments = 24);
/// Upright capsule; `height` is tip to tip (at least twice the radius); `rings` per cap.
Mesh Capsule(float radius = 0.5f, float height = 2.f, int segments = 24, int rings = 8);
/// Flat ground square in the XZ plane facing +Y, `subdivisions` cells along each side.
Mesh Plane(glm::vec2 size = glm::vec2(10.f), int subdivisions = 10);
/// Upright square in the XY plane facing -Z (towards a camera looking along +Z).
Mesh Quad(glm::vec2 size = glm::vec2(1.f));
/// Tyre on a rim, axle along X: a rounded tread of `radius` and `width`, side walls down to
/// `rimRadius`, and a rim disc set into each side.
Mesh Wheel(float radius = 0.35f, float width = 0.25f, float rimRadius = 0.22f, int segments = 24);
/// Ramp within the box `size`: flat bottom, vertical back at +Z, slope rising from the
/// bottom front edge (-Z) to the top back edge.
Mesh Wedge(glm::vec3 size = glm::vec3(1.f));

}  // namespace cy::MeshShapes
