/*
 * Turns a mesh name into one shared mesh, kept in a single process-wide map. Get trims the name
 * and tries that map first, then a procedural shape, then a JSON file under the content folder,
 * and stores only what succeeds. Shape names are split into a shape and its text parameters, which
 * BuildProcedural parses and hands to MeshShapes. Files go through FromJson, which also serves
 * inline meshes and caches nothing itself. Register, NameOf and Clear work on the same map, so a
 * registered name wins over a shape or file of that name.
 */
#include "platform/render/MeshLibrary.h"

#include <cctype>
#include <charconv>
#include <fstream>
#include <functional>
#include <sstream>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <spdlog/spdlog.h>

#include "platform/core/Content.h"
#include "platform/render/MeshShapes.h"

namespace cy {

namespace {

// Hashes a name as std::hash<std::string> does, from any string form: lookups by a view
// need no key string made (every mesh of every copied car is looked up by name).
struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

struct LibraryState {
    // The transparent hash and std::equal_to<> are both needed for find to accept a string_view;
    // without either, the lookup in Get would not compile.
    std::unordered_map<std::string, std::shared_ptr<const Mesh>, NameHash, std::equal_to<>> byName;
};
// Built on the first call, so a mesh can be registered even while other files' statics are still
// being initialised.
LibraryState& State() {
    static LibraryState s;
    return s;
}

// Returns a view into the caller's text, valid only as long as that text. The casts are there
// because isspace is undefined for negative char values.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// Succeeds only when the whole trimmed text is a number: for "0.4m" from_chars stops at the m,
// res.ptr is not the end, and the text is refused.
bool ParseFloat(std::string_view s, float& out) {
    s = Trim(s);
    if (s.empty()) return false;
    const char* end = s.data() + s.size();
    auto res = std::from_chars(s.data(), end, out);
    return res.ec == std::errc() && res.ptr == end;
}

// "2", "2x1", "2x1x4": one number fills every component.
template <int N> bool ParseVec(std::string_view s, glm::vec<N, float>& out) {
    float parts[N];
    int count = 0;
    while (true) {
        const auto x = s.find('x');
        // The count test comes first, so a fourth number in "1x2x3x4" is refused before it could
        // be written past parts[2]. At the last number x is npos and substr takes the rest.
        if (count == N || !ParseFloat(s.substr(0, x), parts[count])) return false;
        ++count;
        if (x == std::string_view::npos) break;
        s.remove_prefix(x + 1);
    }
    if (count == 1) {
        out = glm::vec<N, float>(parts[0]);
        return true;
    }
    // Only one number or exactly N will do: "2x1" read as a vec3 gives count 2 and fails, leaving
    // out untouched.
    if (count != N) return false;
    for (int i = 0; i < N; ++i) out[i] = parts[i];
    return true;
}

// Parameters as written, with a flag for each one a shape has asked for; BuildProcedural uses the
// flags to catch names the shape does not know.
struct Params {
    std::vector<std::pair<std::string, std::string>> items;
    std::vector<bool> used;

    // The first match wins and only it is flagged, so the second radius in "radius=1, radius=2"
    // stays unused and makes BuildProcedural fail.
    const std::string* Find(std::string_view key) {
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i].first == key) {
                used[i] = true;
                return &items[i].second;
            }
        return nullptr;
    }
};

bool SplitShapeName(std::string_view shapeName, std::string& shape, Params& p, std::string& err) {
    shapeName = Trim(shapeName);
    const auto open = shapeName.find('(');
    if (open == std::string_view::npos) {
        shape = std::string(shapeName);
        return true;
    }
    if (shapeName.back() != ')') {
        err = "missing ')'";
        return false;
    }
    shape = std::string(Trim(shapeName.substr(0, open)));
    // The text between the brackets: for "Wheel(radius=0.4)", open is 5 and the size 17, so 10
    // characters are taken from position 6, giving "radius=0.4".
    std::string_view rest = shapeName.substr(open + 1, shapeName.size() - open - 2);
    // Blank text ends the loop, so "Cube()" and a trailing comma are accepted, while an empty item
    // between two commas has no '=' and fails.
    while (!Trim(rest).empty()) {
        const auto comma = rest.find(',');
        std::string_view item = Trim(rest.substr(0, comma));
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        const auto eq = item.find('=');
        if (eq == std::string_view::npos) {
            err = "parameter '" + std::string(item) + "' needs name=value";
            return false;
        }
        p.items.emplace_back(std::string(Trim(item.substr(0, eq))), std::string(Trim(item.substr(eq + 1))));
    }
    // Sized here because Find writes used[i] for every item it matches.
    p.used.assign(p.items.size(), false);
    return true;
}

// On failure, known tells Get what to do next: true means the name was meant as a shape and err
// says what is wrong, false means a mesh file may still have that name.
bool BuildProcedural(std::string_view shapeName, Mesh& out, bool& known, std::string& err) {
    std::string shape;
    Params p;
    known = false;
    if (!SplitShapeName(shapeName, shape, p, err)) {
        known = true;
        return false;
    }
    // These helpers leave the default in v and succeed when the key is absent; only a value that
    // is present but unreadable fails.
    auto num = [&](const char* key, float& v) {
        if (const std::string* s = p.Find(key); s && !ParseFloat(*s, v)) {
            err = std::string("parameter '") + key + "' is not a number: " + *s;
            return false;
        }
        return true;
    };
    auto count = [&](const char* key, int& v) {
        float f = static_cast<float>(v);
        if (!num(key, f)) return false;
        // Counts are read as floats and cut towards zero, so "segments=12.7" gives 12.
        v = static_cast<int>(f);
        return true;
    };
    auto vec3 = [&](const char* key, glm::vec3& v) {
        if (const std::string* s = p.Find(key); s && !ParseVec<3>(*s, v)) {
            err = std::string("parameter '") + key + "' is not a size like 2x1x4: " + *s;
            return false;
        }
        return true;
    };
    auto vec2 = [&](const char* key, glm::vec2& v) {
        if (const std::string* s = p.Find(key); s && !ParseVec<2>(*s, v)) {
            err = std::string("parameter '") + key + "' is not a size like 10x10: " + *s;
            return false;
        }
        return true;
    };
    bool ok = true;
    known = true;
    if (shape == "Cube") {
        glm::vec3 size(1.f);
        ok = vec3("size", size);
        if (ok) out = MeshShapes::Box(size);
    } else if (shape == "RoundedBox") {
        glm::vec3 size(1.f);
        float radius = 0.1f;
        int segments = 3;
        ok = vec3("size", size) && num("radius", radius) && count("segments", segments);
        if (ok) out = MeshShapes::Box(size, radius, segments);
    } else if (shape == "Sphere") {
        float radius = 0.5f;
        int segments = 24, rings = 16;
        ok = num("radius", radius) && count("segments", segments) && count("rings", rings);
        if (ok) out = MeshShapes::Sphere(radius, segments, rings);
    } else if (shape == "Cylinder") {
        float radius = 0.5f, height = 2.f;
        int segments = 24;
        ok = num("radius", radius) && num("height", height) && count("segments", segments);
        if (ok) out = MeshShapes::Cylinder(radius, height, segments);
    } else if (shape == "Capsule") {
        float radius = 0.5f, height = 2.f;
        int segments = 24, rings = 8;
        ok = num("radius", radius) && num("height", height) && count("segments", segments) && count("rings", rings);
        if (ok) out = MeshShapes::Capsule(radius, height, segments, rings);
    } else if (shape == "Plane") {
        glm::vec2 size(10.f);
        int subdivisions = 10;
        ok = vec2("size", size) && count("subdivisions", subdivisions);
        if (ok) out = MeshShapes::Plane(size, subdivisions);
    } else if (shape == "Quad") {
        glm::vec2 size(1.f);
        ok = vec2("size", size);
        if (ok) out = MeshShapes::Quad(size);
    } else if (shape == "Wheel") {
        float radius = 0.35f, width = 0.25f, rim = 0.22f;
        int segments = 24;
        ok = num("radius", radius) && num("width", width) && num("rim", rim) && count("segments", segments);
        if (ok) out = MeshShapes::Wheel(radius, width, rim, segments);
    } else if (shape == "Wedge") {
        glm::vec3 size(1.f);
        ok = vec3("size", size);
        if (ok) out = MeshShapes::Wedge(size);
    } else {
        known = false;
        return false;
    }
    if (!ok) return false;
    // Runs once the shape has asked for its parameters, so a misspelling such as
    // "Wheel(radus=0.4)" is reported instead of quietly drawing the default wheel.
    for (std::size_t i = 0; i < p.items.size(); ++i)
        if (!p.used[i]) {
            err = "shape " + shape + " has no parameter '" + p.items[i].first + "'";
            return false;
        }
    // Replaces the plain name set by MeshShapes with the full one, parameters included.
    out.name = std::string(Trim(shapeName));
    return true;
}

// An absent key succeeds and leaves the list empty; FromJson decides which lists it can do
// without.
template <class V> bool ReadList(const Json& j, const char* key, std::vector<V>& out, std::string& err) {
    auto it = j.find(key);
    if (it == j.end()) return true;
    ReadContext ctx;
    if (!JsonTraits<std::vector<V>>::Read(*it, out, ctx, err)) {
        err = std::string("'") + key + "': " + err;
        return false;
    }
    return true;
}

}  // namespace

std::shared_ptr<Mesh> MeshLibrary::FromJson(const Json& j, std::string* error) {
    std::string err;
    auto fail = [&](const std::string& what) -> std::shared_ptr<Mesh> {
        if (error) *error = what;
        return nullptr;
    };
    if (!j.is_object()) return fail("an inline mesh must be an object with \"vertices\" and \"indices\"");
    auto mesh = std::make_shared<Mesh>();
    // Read as signed 64-bit so that a negative index is still negative when checked below, rather
    // than wrapping to a large unsigned one.
    std::vector<long long> indices;
    if (!ReadList(j, "vertices", mesh->vertices, err) || !ReadList(j, "normals", mesh->normals, err) ||
        !ReadList(j, "uvs", mesh->uvs, err) || !ReadList(j, "indices", indices, err))
        return fail(err);
    if (mesh->vertices.empty()) return fail("an inline mesh needs \"vertices\"");
    for (long long i : indices) {
        if (i < 0) return fail("negative index " + std::to_string(i));
        mesh->indices.push_back(static_cast<std::uint32_t>(i));
    }
    if (mesh->normals.empty()) {
        // Validate first: normals from out-of-range indices would hide the real fault.
        mesh->normals.assign(mesh->vertices.size(), glm::vec3(0, 1, 0));
        if (!mesh->Validate(&err)) return fail(err);
        mesh->RecalculateNormals();
    }
    // Needed for meshes that bring their own normals, which skip the check above.
    if (!mesh->Validate(&err)) return fail(err);
    if (auto n = j.find("name"); n != j.end() && n->is_string()) mesh->name = n->get<std::string>();
    mesh->RecalculateBounds();
    return mesh;
}

std::shared_ptr<const Mesh> MeshLibrary::Get(std::string_view name, std::string* error) {
    auto& s = State();
    // Names match as text after trimming the ends, so "Cube(size=2)" and "Cube(size=2.0)" are
    // cached as two separate meshes.
    if (auto it = s.byName.find(Trim(name)); it != s.byName.end()) return it->second;
    const std::string key(Trim(name));
    if (key.empty()) {
        if (error) *error = "no mesh name";
        return nullptr;
    }
    Mesh built;
    bool known = false;
    std::string err;
    if (BuildProcedural(key, built, known, err)) {
        auto mesh = std::make_shared<const Mesh>(std::move(built));
        s.byName[key] = mesh;
        return mesh;
    }
    // A shape with bad parameters stops here, so its own error is not replaced by one about a
    // missing file.
    if (known) {
        if (error) *error = "mesh '" + key + "': " + err;
        return nullptr;
    }
    const std::string file = ContentRoot() + "/meshes/" + key + ".json";
    std::ifstream in(file);
    if (!in) {
        if (error) *error = "unknown mesh '" + key + "' (no such shape and no " + file + ")";
        return nullptr;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    // The last two arguments turn exceptions off, so bad text gives a discarded value, and allow
    // comments in mesh files.
    const Json j = Json::parse(ss.str(), nullptr, false, true);
    if (j.is_discarded()) {
        if (error) *error = "mesh file " + file + " is not valid JSON";
        return nullptr;
    }
    auto mesh = FromJson(j, &err);
    if (!mesh) {
        if (error) *error = "mesh file " + file + ": " + err;
        return nullptr;
    }
    // A name inside the file is kept on the mesh, but the map key, and so what NameOf returns, is
    // still the requested name.
    if (mesh->name.empty()) mesh->name = key;
    s.byName[key] = mesh;
    return mesh;
}

// Trimmed as in Get, or a name with outer spaces could not be found again. Objects already holding
// a replaced mesh keep it.
void MeshLibrary::Register(const std::string& name, std::shared_ptr<const Mesh> mesh) {
    State().byName[std::string(Trim(name))] = std::move(mesh);
}

// Searches by address, not by the mesh's own name. A mesh registered under two names gives
// whichever the map reaches first.
std::string MeshLibrary::NameOf(const Mesh* mesh) {
    if (!mesh) return {};
    for (const auto& [name, m] : State().byName)
        if (m.get() == mesh) return name;
    return {};
}

const std::string* ShapeName::Find(std::string_view key) const {
    for (const auto& [k, v] : params)
        if (k == key) return &v;
    return nullptr;
}

// Spacing is normalised: "Wheel( radius = 0.4 )" split and written back is "Wheel(radius=0.4)",
// and "Cube()" becomes "Cube".
std::string ShapeName::ToString() const {
    if (params.empty()) return shape;
    std::string out = shape + "(";
    for (std::size_t i = 0; i < params.size(); ++i) out += (i ? ", " : "") + params[i].first + "=" + params[i].second;
    return out + ")";
}

std::optional<ShapeName> MeshLibrary::SplitShape(std::string_view name) {
    ShapeName out;
    Params p;
    std::string err;
    // Text such as "(size=2)" splits without error but has no shape, so it is refused as well.
    if (!SplitShapeName(name, out.shape, p, err) || out.shape.empty()) return std::nullopt;
    out.params = std::move(p.items);
    return out;
}

// Meshes still held elsewhere live on, but the next Get builds a new one at another address.
void MeshLibrary::Clear() { State().byName.clear(); }

}  // namespace cy
