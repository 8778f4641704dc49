#pragma once
// How a surface is drawn: shader name, colours, keywords, texture placement. Materials are
// shared: every renderer that lists the same material draws with the same object, so a
// change shows on all of them. MeshRenderer::material() gives a renderer a private copy
// first (named "<name> (Instance)"), the way paint and brake lights change one car only.
//
// Property names follow the usual shader conventions: "_Color", "_EmissionColor",
// "_Metallic", "_Glossiness" (or "_Smoothness") and the texture "_MainTex" map onto the
// fields below; any other name is kept in `properties` for the drawer to pass on.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "platform/core/Reflect.h"
#include "platform/math/Color.h"

namespace cy {

/// A named shader value beyond the common ones (a colour or vector as four floats).
struct MaterialProperty {
    std::string name;
    glm::vec4 value{0.f};
};

struct Material {
    std::string name = "Default-Material";
    std::string shader = "Standard";
    Color color = Color::White();              ///< "_Color"
    std::string mainTexture;                   ///< texture name for the drawer; "" = none
    glm::vec2 mainTextureOffset{0.f};          ///< uv offset of "_MainTex"
    glm::vec2 mainTextureScale{1.f};           ///< uv tiling of "_MainTex"
    Color emissionColor = Color::Black();      ///< "_EmissionColor"; drawn while "_EMISSION" is on
    std::vector<std::string> keywords;         ///< enabled shader keywords
    float metallic = 0.f;                      ///< 0..1
    float smoothness = 0.5f;                   ///< 0..1
    std::vector<MaterialProperty> properties;  ///< other named values

    void EnableKeyword(std::string_view keyword);
    void DisableKeyword(std::string_view keyword);
    bool IsKeywordEnabled(std::string_view keyword) const;

    void SetColor(std::string_view property, const Color& c);
    /// White when the material has no such colour.
    Color GetColor(std::string_view property) const;
    void SetFloat(std::string_view property, float v);
    float GetFloat(std::string_view property) const;
    void SetVector(std::string_view property, const glm::vec4& v);
    glm::vec4 GetVector(std::string_view property) const;
    /// Texture placement; other textures than "_MainTex" keep theirs in "<name>_ST"
    /// (scale in x, y and offset in z, w).
    void SetTextureOffset(std::string_view texture, glm::vec2 offset);
    glm::vec2 GetTextureOffset(std::string_view texture) const;
    void SetTextureScale(std::string_view texture, glm::vec2 scale);
    glm::vec2 GetTextureScale(std::string_view texture) const;
    bool HasProperty(std::string_view property) const;

private:
    MaterialProperty* Find(std::string_view property);
    const MaterialProperty* Find(std::string_view property) const;
};

/// A material slot's content value: a shared material, or (`instance`) the holder's own copy.
struct MaterialRef {
    std::shared_ptr<Material> material;
    /// This slot holds its renderer's private copy (made by MeshRenderer::material()).
    bool instance = false;

    MaterialRef() = default;
    MaterialRef(std::shared_ptr<Material> m, bool own = false) : material(std::move(m)), instance(own) {}
    /// A library material by name (see MaterialLibrary); empty and logged when unknown.
    explicit MaterialRef(std::string_view libraryName);

    Material* get() const { return material.get(); }
    Material* operator->() const { return material.get(); }
    Material& operator*() const { return *material; }
    explicit operator bool() const { return material != nullptr; }
};

/// Content forms of a material slot:
///   "CarPaintRed"           a library material (registered, or content/materials/<name>.json)
///   { "name": ..., ... }    a material defined in place, shared by every copy of the object
///   null                    an empty slot
/// (Copies of live objects also write {"shared": id} and {"instance": true, ...}.)
template <> struct JsonTraits<MaterialRef> {
    static bool Read(const Json& j, MaterialRef& v, ReadContext&, std::string& err);
    static void Write(const MaterialRef& v, Json& out, WriteContext&);
};

/// Materials shared by name for the run.
class MaterialLibrary {
public:
    /// The material of that name: one registered, else the file "materials/<name>.json"
    /// under the content folder (a Material record; its name defaults to the file's).
    /// Null with the reason in `error` when there is neither.
    static std::shared_ptr<Material> Get(std::string_view name, std::string* error = nullptr);
    /// Makes `material` known under its name (replacing any earlier one).
    static void Register(std::shared_ptr<Material> material);
    static bool IsLibraryMaterial(const Material* material);
    /// Forgets every material (tests that change the content folder).
    static void Clear();
};

}  // namespace cy
