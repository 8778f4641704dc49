/*
 * Stores material properties, loads and caches named materials, and converts material references
 * to and from JSON. Well-known property names map to plain fields, and other names go to a list
 * searched by name. Library lookups try registered materials, then files already loaded, then the
 * disk. A reference is written as null, a library name, a full private copy or the id of a live
 * shared material, and reading accepts the same forms. The library and the id tables live in one
 * static state used by both sides.
 */
#include "platform/render/Material.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <unordered_map>

#include <spdlog/spdlog.h>

#include "platform/core/Content.h"

namespace cy {

// --- properties -----------------------------------------------------------------------

void Material::EnableKeyword(std::string_view keyword) {
    if (!IsKeywordEnabled(keyword)) keywords.emplace_back(keyword);
}

void Material::DisableKeyword(std::string_view keyword) {
    keywords.erase(std::remove(keywords.begin(), keywords.end(), keyword), keywords.end());
}

bool Material::IsKeywordEnabled(std::string_view keyword) const {
    return std::find(keywords.begin(), keywords.end(), keyword) != keywords.end();
}

// The pointer goes into the properties vector, so it is good only until an entry is added or
// removed; SetVector may add one.
MaterialProperty* Material::Find(std::string_view property) {
    for (auto& p : properties)
        if (p.name == property) return &p;
    return nullptr;
}

const MaterialProperty* Material::Find(std::string_view property) const {
    for (const auto& p : properties)
        if (p.name == property) return &p;
    return nullptr;
}

// The names with their own field are tested first, so the list is used only for the rest.
// _Glossiness and _Smoothness are the same value, and an _ST vector holds the scale in x, y and
// the offset in z, w.
void Material::SetVector(std::string_view property, const glm::vec4& v) {
    if (property == "_Color") {
        color = {v.x, v.y, v.z, v.w};
    } else if (property == "_EmissionColor") {
        emissionColor = {v.x, v.y, v.z, v.w};
    } else if (property == "_Metallic") {
        metallic = v.x;
    } else if (property == "_Glossiness" || property == "_Smoothness") {
        smoothness = v.x;
    } else if (property == "_MainTex_ST") {
        mainTextureScale = {v.x, v.y};
        mainTextureOffset = {v.z, v.w};
    } else if (MaterialProperty* p = Find(property)) {
        p->value = v;
    } else {
        properties.push_back({std::string(property), v});
    }
}

glm::vec4 Material::GetVector(std::string_view property) const {
    if (property == "_Color") return {color.r, color.g, color.b, color.a};
    if (property == "_EmissionColor") return {emissionColor.r, emissionColor.g, emissionColor.b, emissionColor.a};
    if (property == "_Metallic") return glm::vec4(metallic, 0.f, 0.f, 0.f);
    if (property == "_Glossiness" || property == "_Smoothness") return glm::vec4(smoothness, 0.f, 0.f, 0.f);
    if (property == "_MainTex_ST") return {mainTextureScale.x, mainTextureScale.y, mainTextureOffset.x, mainTextureOffset.y};
    if (const MaterialProperty* p = Find(property)) return p->value;
    return glm::vec4(0.f);
}

void Material::SetColor(std::string_view property, const Color& c) { SetVector(property, {c.r, c.g, c.b, c.a}); }

Color Material::GetColor(std::string_view property) const {
    // GetVector answers zeros for an unknown name, which would be transparent black, so absence is
    // checked first.
    if (!HasProperty(property)) return Color::White();
    const glm::vec4 v = GetVector(property);
    return {v.x, v.y, v.z, v.w};
}

void Material::SetFloat(std::string_view property, float v) {
    // An entry already in the list changes only in x and keeps its y, z and w; otherwise SetVector
    // stores zeros in those three.
    if (MaterialProperty* p = Find(property))
        p->value.x = v;
    else
        SetVector(property, glm::vec4(v, 0.f, 0.f, 0.f));
}

float Material::GetFloat(std::string_view property) const { return GetVector(property).x; }

namespace {
std::string StName(std::string_view texture) {
    std::string s(texture);
    s += "_ST";
    return s;
}
}  // namespace

void Material::SetTextureOffset(std::string_view texture, glm::vec2 offset) {
    if (texture == "_MainTex" || texture.empty()) {
        mainTextureOffset = offset;
        return;
    }
    const std::string st = StName(texture);
    // Scale and offset share one vector, so the half not being set is read back and kept. Setting
    // offset (0.5, 0) on a texture with no _ST entry stores (1, 1, 0.5, 0): unscaled, then
    // shifted.
    glm::vec4 v = HasProperty(st) ? GetVector(st) : glm::vec4(1.f, 1.f, 0.f, 0.f);
    SetVector(st, {v.x, v.y, offset.x, offset.y});
}

glm::vec2 Material::GetTextureOffset(std::string_view texture) const {
    if (texture == "_MainTex" || texture.empty()) return mainTextureOffset;
    const std::string st = StName(texture);
    if (!HasProperty(st)) return glm::vec2(0.f);
    const glm::vec4 v = GetVector(st);
    return {v.z, v.w};
}

void Material::SetTextureScale(std::string_view texture, glm::vec2 scale) {
    if (texture == "_MainTex" || texture.empty()) {
        mainTextureScale = scale;
        return;
    }
    const std::string st = StName(texture);
    glm::vec4 v = HasProperty(st) ? GetVector(st) : glm::vec4(1.f, 1.f, 0.f, 0.f);
    SetVector(st, {scale.x, scale.y, v.z, v.w});
}

glm::vec2 Material::GetTextureScale(std::string_view texture) const {
    if (texture == "_MainTex" || texture.empty()) return mainTextureScale;
    const std::string st = StName(texture);
    // The same defaults the setters start from: scale 1 here, offset 0 in GetTextureOffset.
    if (!HasProperty(st)) return glm::vec2(1.f);
    const glm::vec4 v = GetVector(st);
    return {v.x, v.y};
}

bool Material::HasProperty(std::string_view property) const {
    return property == "_Color" || property == "_EmissionColor" || property == "_Metallic" ||
           property == "_Glossiness" || property == "_Smoothness" || property == "_MainTex" ||
           property == "_MainTex_ST" || Find(property) != nullptr;
}

// --- library and sharing ------------------------------------------------------------------

namespace {

// Registered materials are keyed by name and loaded files by path, and both maps keep their
// materials alive. The remaining tables give ids to materials outside the library.
struct LibraryState {
    std::unordered_map<std::string, std::shared_ptr<Material>> registered;
    std::unordered_map<std::string, std::shared_ptr<Material>> files;  // by file path
    // Materials that are neither in the library nor private copies, by the id a copy of a
    // live object refers to them with. Weak: the objects that use a material keep it alive.
    std::unordered_map<std::uint64_t, std::weak_ptr<Material>> shared;
    // Addresses serve only as keys and are never dereferenced, since the material may be gone and
    // its address reused.
    std::unordered_map<const Material*, std::uint64_t> sharedIds;
    // The way back from id to address, needed by the sweep because an expired weak pointer can no
    // longer tell its address.
    std::unordered_map<std::uint64_t, const Material*> sharedIdsOwner;
    std::size_t sweepAt = 64;
    // Ids are not reused, so an old one can't come to mean a different material.
    std::uint64_t nextId = 1;
};
LibraryState& State() {
    // Built on first use, so code running during static initialisation elsewhere can already call
    // the library.
    static LibraryState s;
    return s;
}

std::string FileOf(std::string_view name) { return ContentRoot() + "/materials/" + std::string(name) + ".json"; }

// Returns the same id for as long as the material lives. A known address is not enough: the weak
// pointer must still lead to this very material, or the id belonged to a dead one.
std::uint64_t ShareId(const std::shared_ptr<Material>& m) {
    auto& s = State();
    if (auto it = s.sharedIds.find(m.get()); it != s.sharedIds.end()) {
        auto w = s.shared.find(it->second);
        if (w != s.shared.end() && w->second.lock() == m) return it->second;
        s.sharedIds.erase(it);  // an earlier material at the same address
    }
    if (s.shared.size() >= s.sweepAt) {
        // Now and then, forget the materials that are gone.
        for (auto it = s.shared.begin(); it != s.shared.end();) {
            if (it->second.expired()) {
                const Material* owner = s.sharedIdsOwner[it->first];
                // The address may since have been given a new id for a newer material; its entry
                // is dropped only if it still holds the dead one's id.
                if (auto o = s.sharedIds.find(owner); o != s.sharedIds.end() && o->second == it->first) s.sharedIds.erase(o);
                s.sharedIdsOwner.erase(it->first);
                it = s.shared.erase(it);
            } else {
                ++it;
            }
        }
        // Waiting for the table to double keeps sweeps rare: 100 survivors put the next one at 200
        // entries, 10 survivors at 64.
        s.sweepAt = std::max<std::size_t>(64, 2 * s.shared.size());
    }
    const std::uint64_t id = s.nextId++;
    s.shared[id] = m;
    s.sharedIds[m.get()] = id;
    s.sharedIdsOwner[id] = m.get();
    return id;
}

bool ReadMaterialFields(const Json& j, Material& m, std::string& err) {
    ReadContext ctx;
    return JsonTraits<Material>::Read(j, m, ctx, err);
}

}  // namespace

// A registered material hides a file of the same name. Failures return null and are not cached, so
// a later call tries the disk again. The error pointer may be null.
std::shared_ptr<Material> MaterialLibrary::Get(std::string_view name, std::string* error) {
    auto& s = State();
    if (auto it = s.registered.find(std::string(name)); it != s.registered.end()) return it->second;
    const std::string file = FileOf(name);
    if (auto it = s.files.find(file); it != s.files.end()) return it->second;
    std::ifstream in(file);
    if (!in) {
        if (error) *error = "unknown material '" + std::string(name) + "' (not registered and no " + file + ")";
        return nullptr;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    // The flags make the parser return a discarded value instead of throwing, and let it skip
    // comments.
    const Json j = Json::parse(ss.str(), nullptr, false, true);
    if (j.is_discarded() || !j.is_object()) {
        if (error) *error = "material file " + file + " is not a JSON object";
        return nullptr;
    }
    auto m = std::make_shared<Material>();
    // IsLibraryMaterial rebuilds the file path from this name, so the name must keep matching the
    // one the file was loaded under.
    m->name = std::string(name);
    std::string err;
    if (!ReadMaterialFields(j, *m, err)) {
        if (error) *error = "material file " + file + ": " + err;
        return nullptr;
    }
    s.files[file] = m;
    return m;
}

void MaterialLibrary::Register(std::shared_ptr<Material> material) {
    if (!material) return;
    // Replaces an earlier material of that name; objects holding the old one keep it, but it no
    // longer counts as a library material. The move is only a cast until the assignment runs, so
    // the name is still readable for the key.
    State().registered[material->name] = std::move(material);
}

// Compares addresses as well as names, so a copy that kept a library material's name is not
// mistaken for the original.
bool MaterialLibrary::IsLibraryMaterial(const Material* material) {
    if (!material) return false;
    auto& s = State();
    if (auto it = s.registered.find(material->name); it != s.registered.end() && it->second.get() == material) return true;
    if (auto it = s.files.find(FileOf(material->name)); it != s.files.end() && it->second.get() == material) return true;
    return false;
}

// Shared ids stay, so references already written with them still resolve. Materials still in use
// live on outside the library.
void MaterialLibrary::Clear() {
    auto& s = State();
    s.registered.clear();
    s.files.clear();
}

// An unknown name is logged and leaves the reference null rather than throwing.
MaterialRef::MaterialRef(std::string_view libraryName) {
    std::string err;
    material = MaterialLibrary::Get(libraryName, &err);
    if (!material) spdlog::error("Material :: {}", err);
}

bool JsonTraits<MaterialRef>::Read(const Json& j, MaterialRef& v, ReadContext&, std::string& err) {
    if (j.is_null()) {
        v = MaterialRef();
        return true;
    }
    if (j.is_string()) {
        auto m = MaterialLibrary::Get(j.get<std::string>(), &err);
        if (!m) return false;
        v = MaterialRef(std::move(m));
        return true;
    }
    if (!j.is_object()) {
        err = "expected a material name, a material object or null";
        return false;
    }
    // Tested before the material fields, because an object with this key is only a reference. An
    // id that is not an integer, is unknown, or belongs to a material that has died is an error.
    if (auto id = j.find("shared"); id != j.end()) {
        auto& s = State();
        auto it = id->is_number_unsigned() || id->is_number_integer() ? s.shared.find(id->get<std::uint64_t>()) : s.shared.end();
        std::shared_ptr<Material> m = it != s.shared.end() ? it->second.lock() : nullptr;
        if (!m) {
            err = "the shared material " + id->dump() + " no longer exists";
            return false;
        }
        v = MaterialRef(std::move(m));
        return true;
    }
    auto m = std::make_shared<Material>();
    if (!ReadMaterialFields(j, *m, err)) return false;
    const auto inst = j.find("instance");
    // Only a literal true marks a private copy; a missing key or another type leaves the reference
    // as not private.
    v = MaterialRef(std::move(m), inst != j.end() && inst->is_boolean() && inst->get<bool>());
    return true;
}

// Private copies are handled first so their values are written out in full, never as a name or id.
// A shared id means something only in this process and doesn't keep the material alive, so the
// JSON must be read back while another object still holds it.
void JsonTraits<MaterialRef>::Write(const MaterialRef& v, Json& out, WriteContext& ctx) {
    if (!v.material) {
        out = nullptr;
    } else if (v.instance) {
        // A private copy goes with the object: the copy gets its own, with the same values.
        JsonTraits<Material>::Write(*v.material, out, ctx);
        out["instance"] = true;
    } else if (MaterialLibrary::IsLibraryMaterial(v.material.get())) {
        out = v.material->name;
    } else {
        out = Json::object();
        out["shared"] = ShareId(v.material);
    }
}

namespace {
// The "instance" and "shared" keys are not fields here; they belong to the reference and are
// handled by the MaterialRef reader and writer.
const bool registered = [] {
    RecordType<MaterialProperty>("MaterialProperty")
        .Field("name", &MaterialProperty::name)
        .Field("value", &MaterialProperty::value);
    RecordType<Material>("Material")
        .Field("name", &Material::name)
        .Field("shader", &Material::shader)
        .Field("color", &Material::color)
        .Field("mainTexture", &Material::mainTexture)
        .Field("mainTextureOffset", &Material::mainTextureOffset)
        .Field("mainTextureScale", &Material::mainTextureScale)
        .Field("emissionColor", &Material::emissionColor)
        .Field("keywords", &Material::keywords)
        .Field("metallic", &Material::metallic)
        .Field("smoothness", &Material::smoothness)
        .Field("properties", &Material::properties);
    return true;
}();
}  // namespace

}  // namespace cy
