#pragma once
// The content registry: each component type and plain record describes its serializable
// fields once. The same description loads scenes and templates, copies live objects, and
// reads and writes records (save files) as JSON with keys in declaration order.
//
//   static const bool registered = [] {
//       ComponentType<Rigidbody>("Rigidbody").Field("mass", &Rigidbody::mass);
//       return true;
//   }();
//
// Field kinds: numbers, bools, strings, registered enums (by name or number), glm vectors
// and quaternions (Euler degrees or x,y,z,w), colours, std::vector of any kind, registered
// records, Ref<GameObject>/Ref<Transform>/Ref<component> (paths, or {"template": path}).

#include <charconv>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <nlohmann/json.hpp>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Object.h"
#include "platform/math/Color.h"

namespace cy {

using Json = nlohmann::ordered_json;

class GameObject;
class Transform;

/// Where a reference inside loaded content points.
struct RefSpec {
    enum class Kind { Path, Template, External } kind = Kind::Path;
    std::string path;       // Path: from the hierarchy root ("Body/Door"; "#2" = child index 2)
    int external = -1;      // External: index into the copy's table of outside targets
    int componentIndex = -1;  // position in the object's component list, for component refs
    const void* scope = nullptr;  // filled by the loader: what paths start from
};

/// A reference waiting for the whole hierarchy to exist. `assign` gets the object the location
/// names (or, for an outside target of a copy, `direct`).
struct PendingRef {
    RefSpec location;
    std::function<void(Object* direct, GameObject* object)> assign;
};

/// State shared by the fields of one load or copy.
struct ReadContext {
    std::vector<PendingRef> pendingRefs;
};

struct WriteContext {
    /// Root of the hierarchy being copied (null when writing a plain record).
    const GameObject* root = nullptr;
    std::vector<std::shared_ptr<detail::Anchor>> externals;
    /// Returns the path of `o` from `root`, or "" when outside the hierarchy.
    std::function<std::string(const GameObject*)> pathOf;
    std::function<int(const Component*)> componentIndexOf;
};

// --- value traits ---------------------------------------------------------------------

template <class V, class = void> struct JsonTraits;

namespace detail {
bool ReadRefSpec(const Json& j, RefSpec& out, std::string& err);
void WriteRef(const Object* target, Json& out, WriteContext& ctx, bool isComponent);
double ShortestFloat(float f);

template <class T> T* PickTarget(Object* direct, GameObject* go, int componentIndex) {
    if (direct) return dynamic_cast<T*>(direct);
    if (!go) return nullptr;
    if constexpr (std::is_same_v<T, GameObject> || std::is_same_v<T, Object>) {
        return go;
    } else if constexpr (std::is_same_v<T, Transform>) {
        return &go->transform();
    } else {
        if (componentIndex >= 0 && componentIndex < static_cast<int>(go->components().size()))
            return dynamic_cast<T*>(go->components()[static_cast<std::size_t>(componentIndex)].get());
        return go->GetComponent<T>();
    }
}

template <class T> struct IsBuiltinValue : std::false_type {};
template <> struct IsBuiltinValue<std::string> : std::true_type {};
template <> struct IsBuiltinValue<glm::quat> : std::true_type {};
template <> struct IsBuiltinValue<Color> : std::true_type {};
template <int N, class T, glm::qualifier Q> struct IsBuiltinValue<glm::vec<N, T, Q>> : std::true_type {};
template <class T> struct IsBuiltinValue<std::vector<T>> : std::true_type {};
template <class T> struct IsBuiltinValue<Ref<T>> : std::true_type {};

struct EnumTable {
    std::vector<std::pair<std::string, long long>> entries;
};
template <class E> EnumTable*& EnumTableOf() {
    static EnumTable* table = nullptr;
    return table;
}
}  // namespace detail

template <class V>
struct JsonTraits<V, std::enable_if_t<std::is_arithmetic_v<V> && !std::is_same_v<V, bool>>> {
    static bool Read(const Json& j, V& v, ReadContext&, std::string& err) {
        if (!j.is_number()) {
            err = "expected a number";
            return false;
        }
        if constexpr (std::is_integral_v<V>) {
            if (j.is_number_float()) {
                err = "expected a whole number";
                return false;
            }
            v = static_cast<V>(j.get<long long>());
        } else {
            v = static_cast<V>(j.get<double>());
        }
        return true;
    }
    static void Write(const V& v, Json& out, WriteContext&) {
        if constexpr (std::is_same_v<V, float>)
            out = detail::ShortestFloat(v);
        else
            out = v;
    }
};

template <> struct JsonTraits<bool> {
    static bool Read(const Json& j, bool& v, ReadContext&, std::string& err) {
        if (j.is_boolean()) {
            v = j.get<bool>();
            return true;
        }
        if (j.is_number_integer()) {
            v = j.get<long long>() != 0;
            return true;
        }
        err = "expected true or false";
        return false;
    }
    static void Write(const bool& v, Json& out, WriteContext&) { out = v; }
};

template <> struct JsonTraits<std::string> {
    static bool Read(const Json& j, std::string& v, ReadContext&, std::string& err) {
        if (!j.is_string()) {
            err = "expected a string";
            return false;
        }
        v = j.get<std::string>();
        return true;
    }
    static void Write(const std::string& v, Json& out, WriteContext&) { out = v; }
};

template <class E> struct JsonTraits<E, std::enable_if_t<std::is_enum_v<E>>> {
    static bool Read(const Json& j, E& v, ReadContext&, std::string& err) {
        const detail::EnumTable* table = detail::EnumTableOf<E>();
        if (j.is_number_integer()) {
            const long long n = j.get<long long>();
            if (table) {
                bool known = false;
                for (const auto& e : table->entries) known = known || e.second == n;
                if (!known) {
                    err = "no enum value " + std::to_string(n);
                    return false;
                }
            }
            v = static_cast<E>(n);
            return true;
        }
        if (j.is_string() && table) {
            const std::string s = j.get<std::string>();
            for (const auto& e : table->entries)
                if (e.first == s) {
                    v = static_cast<E>(e.second);
                    return true;
                }
            err = "unknown enum name '" + s + "'";
            return false;
        }
        err = table ? "expected an enum name or number" : "expected an enum number";
        return false;
    }
    static void Write(const E& v, Json& out, WriteContext&) { out = static_cast<long long>(v); }
};

template <int N, class T, glm::qualifier Q> struct JsonTraits<glm::vec<N, T, Q>> {
    using Vec = glm::vec<N, T, Q>;
    static bool Read(const Json& j, Vec& v, ReadContext&, std::string& err) {
        static constexpr const char* keys[] = {"x", "y", "z", "w"};
        if (j.is_array() && static_cast<int>(j.size()) == N) {
            for (int i = 0; i < N; ++i) {
                if (!j[static_cast<std::size_t>(i)].is_number()) {
                    err = "expected numbers";
                    return false;
                }
                v[i] = j[static_cast<std::size_t>(i)].get<T>();
            }
            return true;
        }
        if (j.is_object()) {
            for (int i = 0; i < N; ++i) {
                auto it = j.find(keys[i]);
                if (it != j.end() && it->is_number()) v[i] = it->template get<T>();
            }
            return true;
        }
        err = "expected an array of " + std::to_string(N) + " numbers";
        return false;
    }
    static void Write(const Vec& v, Json& out, WriteContext&) {
        out = Json::array();
        out.get_ref<Json::array_t&>().reserve(N);
        for (int i = 0; i < N; ++i) {
            if constexpr (std::is_same_v<T, float>)
                out.push_back(detail::ShortestFloat(v[i]));
            else
                out.push_back(v[i]);
        }
    }
};

template <> struct JsonTraits<glm::quat> {
    static bool Read(const Json& j, glm::quat& q, ReadContext&, std::string& err);
    static void Write(const glm::quat& q, Json& out, WriteContext&);
};

/// Colours as [r, g, b, a] (a optional) in 0..1 or as "#RRGGBB[AA]" text.
template <> struct JsonTraits<Color> {
    static bool Read(const Json& j, Color& c, ReadContext&, std::string& err);
    static void Write(const Color& c, Json& out, WriteContext&);
};

template <class V> struct JsonTraits<std::vector<V>> {
    static bool Read(const Json& j, std::vector<V>& v, ReadContext& ctx, std::string& err) {
        if (!j.is_array()) {
            err = "expected a list";
            return false;
        }
        v.clear();
        v.resize(j.size());
        for (std::size_t i = 0; i < j.size(); ++i) {
            if constexpr (std::is_same_v<V, bool>) {
                bool b = false;
                if (!JsonTraits<bool>::Read(j[i], b, ctx, err)) return false;
                v[i] = b;
            } else if (!JsonTraits<V>::Read(j[i], v[i], ctx, err)) {
                err = "item " + std::to_string(i) + ": " + err;
                return false;
            }
        }
        // References resolve later into the list's items: the list must not move meanwhile.
        return true;
    }
    static void Write(const std::vector<V>& v, Json& out, WriteContext& ctx) {
        out = Json::array();
        out.get_ref<Json::array_t&>().reserve(v.size());
        for (const auto& item : v) {
            Json e;
            if constexpr (std::is_same_v<V, bool>)
                e = static_cast<bool>(item);
            else
                JsonTraits<V>::Write(item, e, ctx);
            out.push_back(std::move(e));
        }
    }
};

template <class T> struct JsonTraits<Ref<T>> {
    static bool Read(const Json& j, Ref<T>& r, ReadContext& ctx, std::string& err) {
        if (j.is_null()) {
            r.reset();
            return true;
        }
        RefSpec location;
        if (!detail::ReadRefSpec(j, location, err)) return false;
        Ref<T>* slot = &r;
        const int index = location.componentIndex;
        ctx.pendingRefs.push_back({location, [slot, index](Object* direct, GameObject* go) {
                                       *slot = Ref<T>(detail::PickTarget<T>(direct, go, index));
                                   }});
        return true;
    }
    static void Write(const Ref<T>& r, Json& out, WriteContext& ctx) {
        detail::WriteRef(r.get(), out, ctx, std::is_base_of_v<Component, T>);
    }
};

// --- type descriptions ------------------------------------------------------------------

struct FieldDesc {
    std::string name;
    /// obj points at the exact registered type (a component: its Component base).
    std::function<bool(void* obj, const Json& j, ReadContext& ctx, std::string& err)> read;
    std::function<void(const void* obj, Json& out, WriteContext& ctx)> write;
};

struct TypeDesc {
    std::string name;
    std::type_index type = typeid(void);
    bool isComponent = false;
    std::function<std::unique_ptr<Component>()> create;
    std::vector<FieldDesc> fields;

    /// Reads every field present in `j` (others keep their values; unknown keys are ignored).
    bool ReadFields(void* obj, const Json& j, ReadContext& ctx, std::string& err, bool strict) const;
    void WriteFields(const void* obj, Json& out, WriteContext& ctx) const;
    /// No two fields share a name (so a written form holds each field's own value).
    bool HasUniqueFieldNames() const;

private:
    mutable std::size_t namesCheckedFor_ = 0;  // field count when last checked
    mutable bool uniqueNames_ = true;
};

class TypeRegistry {
public:
    static TypeRegistry& Get();
    TypeDesc& Add(const std::string& name, std::type_index type, bool isComponent);
    const TypeDesc* ByName(std::string_view name) const;
    const TypeDesc* ByType(std::type_index type) const;

private:
    std::vector<std::unique_ptr<TypeDesc>> types_;
    std::unordered_map<std::string, TypeDesc*> byName_;
    std::unordered_map<std::type_index, TypeDesc*> byType_;
};

namespace detail {
template <class R> const TypeDesc*& RecordDescOf() {
    static const TypeDesc* desc = nullptr;
    return desc;
}
}  // namespace detail

/// Describes a component type: `ComponentType<T>("T").Field("speed", &T::speed)`.
template <class T> class ComponentType {
public:
    explicit ComponentType(const std::string& name) {
        static_assert(std::is_base_of_v<Component, T>);
        desc_ = &TypeRegistry::Get().Add(name, typeid(T), true);
        if constexpr (std::is_default_constructible_v<T>) desc_->create = [] { return std::make_unique<T>(); };
    }
    template <class V, class C>
    ComponentType& Field(const std::string& name, V C::*member) {
        static_assert(std::is_base_of_v<C, T>);
        desc_->fields.push_back(
            {name,
             [member](void* obj, const Json& j, ReadContext& ctx, std::string& err) {
                 C* self = static_cast<C*>(static_cast<T*>(static_cast<Component*>(obj)));
                 return JsonTraits<V>::Read(j, self->*member, ctx, err);
             },
             [member](const void* obj, Json& out, WriteContext& ctx) {
                 const C* self = static_cast<const C*>(static_cast<const T*>(static_cast<const Component*>(obj)));
                 JsonTraits<V>::Write(self->*member, out, ctx);
             }});
        return *this;
    }
    /// A field read and written through accessors (for values that must reach a module).
    template <class V>
    ComponentType& Property(const std::string& name, std::function<V(const T&)> get, std::function<void(T&, const V&)> set) {
        desc_->fields.push_back(
            {name,
             [get, set](void* obj, const Json& j, ReadContext& ctx, std::string& err) {
                 T* self = static_cast<T*>(static_cast<Component*>(obj));
                 V v = get(*self);
                 if (!JsonTraits<V>::Read(j, v, ctx, err)) return false;
                 set(*self, v);
                 return true;
             },
             [get](const void* obj, Json& out, WriteContext& ctx) {
                 JsonTraits<V>::Write(get(*static_cast<const T*>(static_cast<const Component*>(obj))), out, ctx);
             }});
        return *this;
    }
    /// Takes over the fields of a registered base component type.
    template <class B> ComponentType& Inherit() {
        static_assert(std::is_base_of_v<B, T>);
        if (const TypeDesc* base = TypeRegistry::Get().ByType(typeid(B)))
            desc_->fields.insert(desc_->fields.begin(), base->fields.begin(), base->fields.end());
        return *this;
    }

private:
    TypeDesc* desc_;
};

/// Describes a plain record (save data, nested settings).
template <class R> class RecordType {
public:
    explicit RecordType(const std::string& name) {
        desc_ = &TypeRegistry::Get().Add(name, typeid(R), false);
        detail::RecordDescOf<R>() = desc_;
    }
    template <class V> RecordType& Field(const std::string& name, V R::*member) {
        desc_->fields.push_back({name,
                                 [member](void* obj, const Json& j, ReadContext& ctx, std::string& err) {
                                     return JsonTraits<V>::Read(j, static_cast<R*>(obj)->*member, ctx, err);
                                 },
                                 [member](const void* obj, Json& out, WriteContext& ctx) {
                                     JsonTraits<V>::Write(static_cast<const R*>(obj)->*member, out, ctx);
                                 }});
        return *this;
    }

private:
    TypeDesc* desc_;
};

/// Names an enum's values for content files: `RegisterEnum<GameMode>({{"Derby", GameMode::Derby}, ...})`.
template <class E> void RegisterEnum(std::initializer_list<std::pair<const char*, E>> values) {
    auto* table = new detail::EnumTable();  // lives for the run
    for (const auto& [name, v] : values) table->entries.emplace_back(name, static_cast<long long>(v));
    detail::EnumTableOf<E>() = table;
}

template <class R> struct JsonTraits<R, std::enable_if_t<std::is_class_v<R> && !detail::IsBuiltinValue<R>::value>> {
    static bool Read(const Json& j, R& v, ReadContext& ctx, std::string& err) {
        const TypeDesc* desc = detail::RecordDescOf<R>();
        if (!desc) {
            err = "record type is not registered";
            return false;
        }
        if (!j.is_object()) {
            err = "expected an object for " + desc->name;
            return false;
        }
        return desc->ReadFields(&v, j, ctx, err, false);
    }
    static void Write(const R& v, Json& out, WriteContext& ctx) {
        const TypeDesc* desc = detail::RecordDescOf<R>();
        out = Json::object();
        if (desc) desc->WriteFields(&v, out, ctx);
    }
};

/// A registered record as JSON (keys in declaration order).
template <class R> Json RecordToJson(const R& record) {
    Json out;
    WriteContext ctx;
    JsonTraits<R>::Write(record, out, ctx);
    return out;
}

/// Reads a registered record; missing keys keep the record's current values, unknown keys
/// are ignored. Returns false with a message on a wrongly typed value.
template <class R> bool RecordFromJson(const Json& j, R& record, std::string* error = nullptr) {
    ReadContext ctx;
    std::string err;
    const bool ok = JsonTraits<R>::Read(j, record, ctx, err);
    if (!ok && error) *error = err;
    return ok;
}

}  // namespace cy
