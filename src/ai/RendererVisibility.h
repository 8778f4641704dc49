#pragma once
// Whether a renderer shows on any camera: enabled on an active object, drawn by the camera's
// culling mask, and its mesh's bounding sphere inside the camera's view volume. Without a
// camera (a headless run) nothing is visible.

namespace cy {

class MeshRenderer;

/// False for null, a switched-off renderer, or one without a mesh.
bool IsVisibleToAnyCamera(const MeshRenderer* renderer);

}  // namespace cy
