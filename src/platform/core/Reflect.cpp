/*
 * Converts field values to JSON and back, and keeps the registry of type descriptions that drives
 * both directions. ReadFields and WriteFields go through a type's registered fields and call each
 * one's stored reader or writer, which lead to the value conversions here. References are not
 * resolved while reading: ReadRefSpec records where one points, and WriteRef produces either a
 * path inside the copied hierarchy or an index into the context's outside targets. Readers report
 * failure by returning false with a message, to which ReadFields adds the type and field name.
 */
#include "platform/core/Reflect.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>

#include <glm/gtc/quaternion.hpp>

#include "platform/core/GameObject.h"

namespace cy {

namespace detail {

double ShortestFloat(float f) {
    // The shortest text that reads back as the same float, as a double: 0.1f saves as 0.1.
    char buf[32];
    // The shortest text of a float is far below 32 characters, so this cannot run out of room and
    // leaves space for the terminator that strtod needs.
    auto res = std::to_chars(buf, buf + sizeof buf, f);
    // The text holds a float's few digits: as a whole number n and a power of ten below 10^23,
    // both exact doubles, one multiplication or division rounds n·10^k correctly, which is
    // what reading the text gives. Other texts (inf, nan, far exponents) are read as text.
    const char* p = buf;
    const bool negative = *p == '-';
    if (negative) ++p;
    std::uint64_t n = 0;
    // For "0.1" the digits give n = 1 and the one decimal place gives exponent -1; the leading
    // zero counts as a digit, which merely makes the limit below stricter.
    int digits = 0, exponent = 0;
    for (; p < res.ptr && *p >= '0' && *p <= '9'; ++p, ++digits) n = n * 10 + static_cast<unsigned>(*p - '0');
    if (p < res.ptr && *p == '.')
        for (++p; p < res.ptr && *p >= '0' && *p <= '9'; ++p, ++digits, --exponent)
            n = n * 10 + static_cast<unsigned>(*p - '0');
    // "1.5e+10" arrives here with n = 15 and exponent -1, and leaves with exponent 9: 15 * 1e9.
    if (p < res.ptr && *p == 'e') {
        ++p;
        const bool down = p < res.ptr && *p == '-';
        if (p < res.ptr && (*p == '-' || *p == '+')) ++p;
        int e = 0;
        for (; p < res.ptr && *p >= '0' && *p <= '9' && e < 1000; ++p) e = e * 10 + (*p - '0');
        exponent += down ? -e : e;
    }
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    // Fifteen digits stay below 2^53, so n converts to double exactly. Requiring the whole text to
    // be consumed and at least one digit sends "inf" and "nan" to strtod, as an exponent of 30
    // does.
    if (p == res.ptr && digits > 0 && digits <= 15 && exponent >= -22 && exponent <= 22) {
        const double whole = static_cast<double>(n);
        // Negative exponents divide, because 1e-1 is not an exact double while 1e1 is; a single
        // rounding then remains.
        const double v = exponent >= 0 ? whole * kPowers[exponent] : whole / kPowers[-exponent];
        return negative ? -v : v;
    }
    *res.ptr = '\0';
    return std::strtod(buf, nullptr);
}

// Null is handled by the caller before this. A plain string leaves `componentIndex` at -1, which
// makes PickTarget search by type instead of by position.
bool ReadRefSpec(const Json& j, RefSpec& out, std::string& err) {
    if (j.is_string()) {
        out.kind = RefSpec::Kind::Path;
        out.path = j.get<std::string>();
        return true;
    }
    if (j.is_object()) {
        // The first key with a value of the right type wins, so an object holding both "template"
        // and "path" is read as a template.
        if (auto it = j.find("template"); it != j.end() && it->is_string()) {
            out.kind = RefSpec::Kind::Template;
            out.path = it->get<std::string>();
        } else if (auto e = j.find("ext"); e != j.end() && e->is_number_integer()) {
            out.kind = RefSpec::Kind::External;
            out.external = e->get<int>();
        } else if (auto p = j.find("path"); p != j.end() && p->is_string()) {
            out.kind = RefSpec::Kind::Path;
            out.path = p->get<std::string>();
        } else {
            err = "a reference needs \"path\", \"template\" or a path string";
            return false;
        }
        if (auto c = j.find("c"); c != j.end() && c->is_number_integer()) out.componentIndex = c->get<int>();
        return true;
    }
    err = "expected a reference (path string, {\"template\": ...} or null)";
    return false;
}

void WriteRef(const Object* target, Json& out, WriteContext& ctx, bool isComponent) {
    if (!target) {
        out = nullptr;
        return;
    }
    const GameObject* go = dynamic_cast<const GameObject*>(target);
    const Component* comp = go ? nullptr : dynamic_cast<const Component*>(target);
    // A component is located through its owner: the path leads to the object, and "c" then tells
    // apart several components on it.
    if (comp) go = &comp->gameObject();
    if (ctx.root && go && ctx.pathOf) {
        if (go == ctx.root || go->transform().IsChildOf(ctx.root->transform())) {
            out = Json::object();
            out["path"] = ctx.pathOf(go);
            if (isComponent && comp && ctx.componentIndexOf) out["c"] = ctx.componentIndexOf(comp);
            return;
        }
    }
    // Targets outside the hierarchy, and every live target when there is no root, go into the
    // table by anchor, so one destroyed meanwhile reads as null. The third entry is written as
    // {"ext": 2}; repeated targets get separate entries.
    ctx.externals.push_back(target->anchor());
    out = Json::object();
    out["ext"] = static_cast<int>(ctx.externals.size() - 1);
}

}  // namespace detail

bool JsonTraits<glm::quat>::Read(const Json& j, glm::quat& q, ReadContext&, std::string& err) {
    if (j.is_array() && (j.size() == 3 || j.size() == 4)) {
        for (const auto& e : j)
            if (!e.is_number()) {
                err = "expected numbers";
                return false;
            }
        if (j.size() == 3) {
            const glm::vec3 r = glm::radians(glm::vec3(j[0].get<float>(), j[1].get<float>(), j[2].get<float>()));
            // Applied to a vector, this turns about Z first, then X, then Y. Changing the order
            // would alter each rotation that uses more than one axis.
            q = glm::angleAxis(r.y, glm::vec3(0, 1, 0)) * glm::angleAxis(r.x, glm::vec3(1, 0, 0)) *
                glm::angleAxis(r.z, glm::vec3(0, 0, 1));
        } else {
            // The JSON order is x, y, z, w, but this glm constructor takes w first. Normalizing
            // lets rounded, hand-written values still give a unit rotation.
            q = glm::normalize(glm::quat(j[3].get<float>(), j[0].get<float>(), j[1].get<float>(), j[2].get<float>()));
        }
        return true;
    }
    err = "expected Euler angles [x, y, z] or a quaternion [x, y, z, w]";
    return false;
}

void JsonTraits<glm::quat>::Write(const glm::quat& q, Json& out, WriteContext&) {
    // Four elements make the reader take the quaternion branch, so no conversion through Euler
    // angles is involved.
    out = Json::array({q.x, q.y, q.z, q.w});
}

bool JsonTraits<Color>::Read(const Json& j, Color& c, ReadContext&, std::string& err) {
    if (j.is_string()) {
        const std::string text = j.get<std::string>();
        if (ParseHtmlColor(text, c)) return true;
        err.assign("not a colour: ").append(text);
        return false;
    }
    if (j.is_array() && (j.size() == 3 || j.size() == 4)) {
        // Alpha starts at 1, so [1, 0, 0] reads as opaque red. Collecting into a local array
        // leaves `c` untouched when a later element is not a number.
        float v[4] = {1.f, 1.f, 1.f, 1.f};
        for (std::size_t i = 0; i < j.size(); ++i) {
            if (!j[i].is_number()) {
                err = "expected numbers";
                return false;
            }
            v[i] = j[i].get<float>();
        }
        c = Color{v[0], v[1], v[2], v[3]};
        return true;
    }
    err = "expected a colour [r, g, b, a] or \"#RRGGBB\"";
    return false;
}

void JsonTraits<Color>::Write(const Color& c, Json& out, WriteContext&) {
    out = Json::array({detail::ShortestFloat(c.r), detail::ShortestFloat(c.g), detail::ShortestFloat(c.b),
                       detail::ShortestFloat(c.a)});
}

// `j` should be an object, since keys are read from its iterators. Values are stored as they are
// read, so after a failure, including a strict one, `obj` may already hold some of the new values.
bool TypeDesc::ReadFields(void* obj, const Json& j, ReadContext& ctx, std::string& err, bool strict) const {
    // Written descriptions (copies, saves) hold the fields in declaration order: try the key
    // after the last one found before searching the object.
    auto next = j.begin();
    for (const auto& field : fields) {
        auto it = next != j.end() && next.key() == field.name ? next : j.find(field.name);
        if (it == j.end()) continue;
        // With fields a, b, c and keys a, c, finding a moves the guess to c; b is searched for and
        // missed without moving it, and c then matches at once.
        next = std::next(it);
        if (!field.read(obj, *it, ctx, err)) {
            err = "field '" + name + "." + field.name + "': " + err;
            return false;
        }
    }
    if (strict) {
        // Strict mode rejects misspelt keys at this level; the three names let through here are
        // accepted without being fields. Nested records are read non-strictly, so their unknown
        // keys pass.
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (it.key() == "type" || it.key() == "enabled" || it.key() == "add") continue;
            bool known = false;
            for (const auto& field : fields) known = known || field.name == it.key();
            if (!known) {
                err = "field '" + name + "." + it.key() + "': no such field";
                return false;
            }
        }
    }
    return true;
}

void TypeDesc::WriteFields(const void* obj, Json& out, WriteContext& ctx) const {
    // Into an object holding none of the names yet, fields named once each go straight on
    // the end, in the order a lookup by name would have put them.
    if (out.is_object() && HasUniqueFieldNames()) {
        // An ordered object is a vector of pairs, where lookup by name is a linear scan. Appending
        // directly skips that scan and also its duplicate check, hence the two conditions tested
        // first.
        auto& map = out.get_ref<Json::object_t&>();
        bool fresh = true;
        for (const auto& field : fields)
            if (map.find(field.name) != map.end()) {
                fresh = false;
                break;
            }
        if (fresh) {
            map.reserve(map.size() + fields.size());
            for (const auto& field : fields) {
                Json v;
                field.write(obj, v, ctx);
                map.emplace_back(field.name, std::move(v));
            }
            return;
        }
    }
    // With a repeated name, the later field overwrites the value while the key keeps its first
    // position.
    for (const auto& field : fields) {
        Json v;
        field.write(obj, v, ctx);
        out[field.name] = std::move(v);
    }
}

bool TypeDesc::HasUniqueFieldNames() const {
    // The answer is cached against the field count, so fields added after a check trigger a new
    // one. Renaming a field in place would go unnoticed.
    if (namesCheckedFor_ != fields.size()) {
        uniqueNames_ = true;
        for (std::size_t i = 0; i < fields.size() && uniqueNames_; ++i)
            for (std::size_t k = i + 1; k < fields.size(); ++k)
                if (fields[i].name == fields[k].name) {
                    uniqueNames_ = false;
                    break;
                }
        namesCheckedFor_ = fields.size();
    }
    return uniqueNames_;
}

TypeRegistry& TypeRegistry::Get() {
    // Built on first use, so registrations run by static initializers in other source files work
    // whatever order they start in.
    static TypeRegistry registry;
    return registry;
}

TypeDesc& TypeRegistry::Add(const std::string& name, std::type_index type, bool isComponent) {
    // Adding a known type again returns its existing description and ignores the new name; fields
    // the caller then adds are appended to it.
    if (auto it = byType_.find(type); it != byType_.end()) return *it->second;
    auto desc = std::make_unique<TypeDesc>();
    desc->name = name;
    desc->type = type;
    desc->isComponent = isComponent;
    TypeDesc* raw = desc.get();
    // Descriptions are held by pointer, so the addresses kept in both maps and by the registering
    // helpers stay valid as this vector grows.
    types_.push_back(std::move(desc));
    // If two types share a name, the later one takes over lookup by name, while both remain
    // reachable by type.
    byName_[name] = raw;
    byType_.emplace(type, raw);
    return *raw;
}

const TypeDesc* TypeRegistry::ByName(std::string_view name) const {
    auto it = byName_.find(std::string(name));
    return it == byName_.end() ? nullptr : it->second;
}

// The match is on the exact type: an unregistered class gives null even when its base is
// registered.
const TypeDesc* TypeRegistry::ByType(std::type_index type) const {
    auto it = byType_.find(type);
    return it == byType_.end() ? nullptr : it->second;
}

}  // namespace cy
