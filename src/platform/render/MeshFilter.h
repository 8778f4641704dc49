#pragma once
// Which mesh an object draws. Content names a library mesh ("mesh": "Wheel(radius=0.4)") or
// gives one inline ("mesh": {"vertices": [...], "indices": [...]}); either way the mesh is
// built once and shared by every copy of the object. An object that dents its mesh asks for
// its own copy (MutableMesh / MutableVertices); that copy is not carried over by
// Instantiate: a copy starts from the shared mesh.

#include <memory>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Reflect.h"
#include "platform/render/Mesh.h"

namespace cy {

/// A shared mesh as a content value: the library name it came from and the mesh itself.
struct MeshRef {
    std::string name;
    std::shared_ptr<const Mesh> mesh;

    MeshRef() = default;
    MeshRef(std::shared_ptr<const Mesh> m);
    /// Looks the name up in the library; logs and stays empty when it is unknown.
    explicit MeshRef(std::string_view libraryName);
    const Mesh* get() const { return mesh.get(); }
    explicit operator bool() const { return mesh != nullptr; }
};

/// Content forms: a library name, an inline mesh object, or null.
template <> struct JsonTraits<MeshRef> {
    static bool Read(const Json& j, MeshRef& v, ReadContext&, std::string& err);
    static void Write(const MeshRef& v, Json& out, WriteContext&);
};

class MeshFilter : public Component {
public:
    MeshRef mesh;

    /// The mesh drawn: this object's own copy once it has one, else the shared mesh.
    const Mesh* sharedMesh() const { return own_ ? own_.get() : mesh.get(); }
    /// Sets a library mesh by name; false (logged) when the name is unknown. Drops any own copy.
    bool SetMesh(std::string_view libraryName);
    /// Sets a shared mesh and drops any own copy.
    void SetSharedMesh(std::shared_ptr<const Mesh> m);

    /// This object's own copy of its mesh, made on first call (an empty mesh when none is set),
    /// with its normals up to date.
    Mesh& MutableMesh();
    /// Makes the own copy now without drawing it yet (a car does this when it is set up), so
    /// that the first MutableMesh, in the middle of play, takes it without allocating. Until
    /// then the shared mesh is drawn. Setting another mesh drops the prepared copy.
    void PrepareMutableMesh();
    /// The vertices of the own copy (m, object frame); call VerticesChanged after moving them.
    std::vector<glm::vec3>& MutableVertices() { return OwnCopy().vertices; }
    /// Marks the own copy changed and recomputes its bounds. With `recalculateNormals` its
    /// normals follow when they are next needed (UpdateNormals, MutableMesh): the drawer
    /// asks, a headless run never does.
    void VerticesChanged(bool recalculateNormals = true);
    /// Brings the own copy's normals up to date after VerticesChanged (drawers call it before
    /// reading the mesh; nothing to do when they are current or there is no own copy).
    void UpdateNormals() {
        if (own_) own_->UpdateNormals();
    }
    bool hasOwnCopy() const { return own_ != nullptr; }

private:
    std::shared_ptr<Mesh> CopyOfShared() const;
    Mesh& OwnCopy();

    std::shared_ptr<Mesh> own_;
    // Made by PrepareMutableMesh from `preparedFrom_`; taken only while that is still the mesh.
    std::shared_ptr<Mesh> prepared_;
    std::shared_ptr<const Mesh> preparedFrom_;
};

}  // namespace cy
