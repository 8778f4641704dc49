/*
 * Connects an object to the mesh it draws: a shared one from the library, or its own copy once
 * something changes the vertices. MeshRef turns names and JSON into shared meshes and back.
 * MeshFilter makes its own copy on first need, or earlier through PrepareMutableMesh, and drops it
 * when another mesh is set. After editing vertices, call VerticesChanged so that bounds, normals
 * and version follow.
 */
#include "platform/render/MeshFilter.h"

#include <spdlog/spdlog.h>

#include "platform/core/GameObject.h"
#include "platform/render/MeshLibrary.h"

namespace cy {

MeshRef::MeshRef(std::shared_ptr<const Mesh> m) : mesh(std::move(m)) {
    if (mesh) name = MeshLibrary::NameOf(mesh.get());
}

MeshRef::MeshRef(std::string_view libraryName) {
    std::string err;
    mesh = MeshLibrary::Get(libraryName, &err);
    if (mesh)
        name = std::string(libraryName);
    else
        spdlog::error("MeshFilter :: {}", err);
}

// On failure `v` keeps its earlier value and `err` holds the reason.
bool JsonTraits<MeshRef>::Read(const Json& j, MeshRef& v, ReadContext&, std::string& err) {
    if (j.is_null()) {
        v = MeshRef();
        return true;
    }
    if (j.is_string()) {
        const std::string& name = j.get_ref<const std::string&>();
        auto mesh = MeshLibrary::Get(name, &err);
        if (!mesh) return false;
        v.mesh = std::move(mesh);
        v.name = name;
        return true;
    }
    if (j.is_object()) {
        auto mesh = MeshLibrary::FromJson(j, &err);
        if (!mesh) return false;
        // Registered under a made-up name so that copies of this object share it.
        static unsigned long long counter = 0;
        // The slot uses the made-up name even when the mesh brings its own, so two inline meshes
        // with equal names stay apart in the library.
        v.name = "#inline/" + std::to_string(++counter);
        if (mesh->name.empty()) mesh->name = v.name;
        v.mesh = mesh;
        MeshLibrary::Register(v.name, v.mesh);
        return true;
    }
    err = "expected a mesh name, an inline mesh object or null";
    return false;
}

void JsonTraits<MeshRef>::Write(const MeshRef& v, Json& out, WriteContext&) {
    if (!v.mesh) {
        out = nullptr;
        return;
    }
    if (!v.name.empty()) {
        out = v.name;
        return;
    }
    // The slot's name can be empty although the library knows the mesh, for instance if it was
    // registered later; ask before making up another name.
    std::string name = MeshLibrary::NameOf(v.mesh.get());
    if (name.empty()) {
        // A mesh made in code: register it so the copy can share it.
        static unsigned long long counter = 0;
        name = "#code/" + std::to_string(++counter);
        MeshLibrary::Register(name, v.mesh);
    }
    out = name;
}

bool MeshFilter::SetMesh(std::string_view libraryName) {
    // Looked up before anything is changed, so an unknown name leaves the current mesh and its
    // dents in place.
    MeshRef ref(libraryName);
    if (!ref) return false;
    mesh = std::move(ref);
    own_.reset();
    prepared_.reset();
    preparedFrom_.reset();
    return true;
}

void MeshFilter::SetSharedMesh(std::shared_ptr<const Mesh> m) {
    mesh = MeshRef(std::move(m));
    own_.reset();
    prepared_.reset();
    preparedFrom_.reset();
}

std::shared_ptr<Mesh> MeshFilter::CopyOfShared() const {
    if (!mesh) return std::make_shared<Mesh>();
    const Mesh& shared = *mesh.mesh;
    std::string name;
    if (!shared.name.empty()) {
        constexpr std::string_view kSuffix = " Instance";
        name.reserve(shared.name.size() + kSuffix.size());
        name.append(shared.name).append(kSuffix);
    }
    return std::make_shared<Mesh>(shared.CopyNamed(std::move(name)));
}

void MeshFilter::PrepareMutableMesh() {
    // Repeated calls cost nothing while the shared mesh stays the same; a changed one makes the
    // prepared copy useless and it is made anew.
    if (own_ || (prepared_ && preparedFrom_ == mesh.mesh)) return;
    prepared_ = CopyOfShared();
    preparedFrom_ = mesh.mesh;
}

Mesh& MeshFilter::MutableMesh() {
    Mesh& m = OwnCopy();
    // Callers get normals that match the vertices, even after VerticesChanged only marked them
    // stale.
    m.UpdateNormals();
    return m;
}

Mesh& MeshFilter::OwnCopy() {
    if (!own_) {
        // `mesh` is a plain field: a copy prepared from an earlier mesh is no copy of this one.
        own_ = prepared_ && preparedFrom_ == mesh.mesh ? std::move(prepared_) : CopyOfShared();
        prepared_.reset();
        preparedFrom_.reset();
    }
    return *own_;
}

void MeshFilter::VerticesChanged(bool recalculateNormals) {
    // Takes OwnCopy rather than MutableMesh, which would recompute stale normals on each change
    // and defeat the delay.
    Mesh& m = OwnCopy();
    if (recalculateNormals) m.InvalidateNormals();
    m.RecalculateBounds();
    m.MarkChanged();
}

namespace {
// Runs during static initialisation, so the component type and its "mesh" field are registered
// without an explicit call.
const bool registered = [] {
    ComponentType<MeshFilter>("MeshFilter").Field("mesh", &MeshFilter::mesh);
    return true;
}();
}  // namespace

}  // namespace cy
