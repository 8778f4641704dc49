#pragma once
// Named meshes shared by every object that draws them. A name is either a procedural shape
// with optional parameters, built on first use and kept for the run:
//
//   "Cube"  "Cube(size=2x1x4)"  "RoundedBox(size=2x1x4, radius=0.2, segments=3)"
//   "Sphere(radius=1, segments=32, rings=16)"  "Cylinder(radius=0.5, height=2, segments=24)"
//   "Capsule(radius=0.5, height=2)"  "Plane(size=10x10, subdivisions=10)"  "Quad(size=1x1)"
//   "Wheel(radius=0.35, width=0.25, rim=0.22, segments=24)"  "Wedge(size=4x1x6)"
//
// or the name of a mesh file "meshes/<name>.json" under the content folder (the same
// "vertices"/"indices"/"normals"/"uvs" lists as an inline mesh), or a name given to Register.
// Sizes are metres; a single number for a size means the same along every axis.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/Reflect.h"
#include "platform/render/Mesh.h"

namespace cy {

/// A shape name taken apart: "Wheel(radius=0.4, segments=12)" is shape "Wheel" with its
/// parameters as written, in order.
struct ShapeName {
    std::string shape;
    std::vector<std::pair<std::string, std::string>> params;

    /// The value written for `key`, or null.
    const std::string* Find(std::string_view key) const;
    /// Written back as a name ("Wheel(radius=0.4, segments=12)", or just "Cube").
    std::string ToString() const;
};

class MeshLibrary {
public:
    /// The mesh of that name, or null with the reason in `error` (and nothing cached).
    static std::shared_ptr<const Mesh> Get(std::string_view name, std::string* error = nullptr);
    /// Makes `mesh` known under `name` (replacing any earlier one of that name).
    static void Register(const std::string& name, std::shared_ptr<const Mesh> mesh);
    /// The name a shared mesh is known by, or "" when it is not in the library.
    static std::string NameOf(const Mesh* mesh);
    /// Builds a mesh from inline content: {"vertices": [[x,y,z]...], "indices": [...],
    /// optional "normals" and "uvs"}. Missing normals are computed.
    static std::shared_ptr<Mesh> FromJson(const Json& j, std::string* error);
    /// `name` taken apart, or nullopt when it is not written like a shape name. Says nothing
    /// about whether such a shape exists.
    static std::optional<ShapeName> SplitShape(std::string_view name);
    /// Forgets every mesh (tests that change the content folder).
    static void Clear();
};

}  // namespace cy
