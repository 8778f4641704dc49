// Materials: shared until a renderer touches its own copy, keywords and named properties,
// and the content forms (library files, in-place definitions shared by copies, private
// copies carried over by Instantiate).

#include <gtest/gtest.h>

#include "platform/core/Content.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"

namespace cy {
namespace {

// The material library is static, so it is emptied on both sides of a test. A material changed in
// one test, or loaded from the test content folder, must not be found by the next.
struct MaterialTest : ::testing::Test {
    Engine engine;
    void SetUp() override {
        SetContentRoot(std::string(CRASHYARD_TEST_SOURCE_DIR) + "/content");
        MaterialLibrary::Clear();
    }
    void TearDown() override {
        MaterialLibrary::Clear();
        SetContentRoot(CRASHYARD_CONTENT_DIR);
    }
    // The pointer is taken by value and moved on, so a caller that passes its own shared_ptr keeps
    // its share and can compare against it later.
    static MeshRenderer* Renderer(const char* name, std::shared_ptr<Material> m) {
        auto* r = CreateGameObject(name)->AddComponent<MeshRenderer>();
        r->SetSharedMaterial(std::move(m));
        return r;
    }
    // Returns null when the content is refused and leaves the reason in lastError. Each call
    // overwrites it, so read it before building again.
    GameObject* Build(const char* json) {
        std::string err;
        GameObject* go = BuildObject(Json::parse(json), "test", nullptr, &err);
        lastError = err;
        return go;
    }
    std::string lastError;
};

TEST_F(MaterialTest, TouchingMaterialGivesThisRendererItsOwnCopy) {
    auto paint = std::make_shared<Material>();
    paint->name = "CarPaint";
    paint->color = Color::Blue();
    MeshRenderer* a = Renderer("A", paint);
    MeshRenderer* b = Renderer("B", paint);

    // material() is the way in for changes: it puts a private copy in the slot and returns that.
    // sharedMaterial() just reports what the slot holds, so the checks below can look without
    // causing a copy.
    a->material().color = Color::Red();
    EXPECT_EQ(paint->color, Color::Blue()) << "the shared material keeps its colour";
    EXPECT_EQ(b->sharedMaterial(), paint.get());
    EXPECT_EQ(b->sharedMaterial()->color, Color::Blue());
    EXPECT_NE(a->sharedMaterial(), paint.get()) << "after touching, the renderer draws its copy";
    EXPECT_EQ(a->sharedMaterial()->name, "CarPaint (Instance)");
    EXPECT_EQ(&a->material(), a->sharedMaterial()) << "the copy is made once";
    EXPECT_EQ(a->material().color, Color::Red());

    // Putting a shared material back drops the copy.
    a->SetSharedMaterial(paint);
    EXPECT_EQ(a->sharedMaterial(), paint.get());
    // The flag tells a private copy from a shared material, so it has to go when the copy goes.
    EXPECT_FALSE(a->sharedMaterials.front().instance);
}

TEST_F(MaterialTest, MaterialsCopiesEverySlotOnce) {
    auto glass = std::make_shared<Material>();
    glass->name = "Glass";
    auto light = std::make_shared<Material>();
    light->name = "TailLight";
    auto* r = CreateGameObject("Car")->AddComponent<MeshRenderer>();
    r->sharedMaterials = {MaterialRef(glass), MaterialRef(light)};
    // Asking for the whole list copies both slots at once, while material() above deals with the
    // first.
    const auto& own = r->materials();
    ASSERT_EQ(own.size(), 2u);
    EXPECT_EQ(own[0]->name, "Glass (Instance)");
    EXPECT_EQ(own[1]->name, "TailLight (Instance)");
    // Remembered by address, since a second copy would have equal values and could pass a
    // comparison by content.
    Material* first = own[1].get();
    EXPECT_EQ(r->materials()[1].get(), first) << "no copy of a copy";
    EXPECT_EQ(light->name, "TailLight");
}

TEST_F(MaterialTest, KeywordsEmissionAndNamedProperties) {
    Material m;
    m.EnableKeyword("_EMISSION");
    m.EnableKeyword("_EMISSION");
    EXPECT_TRUE(m.IsKeywordEnabled("_EMISSION"));
    EXPECT_EQ(m.keywords.size(), 1u) << "enabling twice keeps one entry";
    // The property name and the field are two ways to the same value: what SetColor writes here
    // can be read from emissionColor, and the reverse. _Color, _Glossiness and _MainTex below work
    // in the same way.
    m.SetColor("_EmissionColor", Color::Red());
    EXPECT_EQ(m.emissionColor, Color::Red());
    EXPECT_EQ(m.GetColor("_EmissionColor"), Color::Red());
    m.DisableKeyword("_EMISSION");
    EXPECT_FALSE(m.IsKeywordEnabled("_EMISSION"));
    EXPECT_EQ(m.emissionColor, Color::Red()) << "the colour stays for the next time it lights";

    m.SetColor("_Color", Color::Green());
    EXPECT_EQ(m.color, Color::Green());
    m.SetFloat("_Glossiness", 0.8f);
    EXPECT_FLOAT_EQ(m.smoothness, 0.8f);
    m.SetTextureOffset("_MainTex", {0.25f, 0.5f});
    EXPECT_EQ(m.mainTextureOffset, glm::vec2(0.25f, 0.5f));
    // _DetailTex has no field of its own, so its values are kept by name. Setting the offset alone
    // leaves the scale at 1, and the property then shows up under the texture's name with _ST
    // added.
    m.SetTextureOffset("_DetailTex", {0.1f, 0.2f});
    EXPECT_EQ(m.GetTextureOffset("_DetailTex"), glm::vec2(0.1f, 0.2f));
    EXPECT_EQ(m.GetTextureScale("_DetailTex"), glm::vec2(1.f)) << "other textures keep a default tiling";
    EXPECT_TRUE(m.HasProperty("_DetailTex_ST"));
    m.SetFloat("_Cutoff", 0.3f);
    EXPECT_FLOAT_EQ(m.GetFloat("_Cutoff"), 0.3f);
    // A colour that was never set reads as white and is not an error.
    EXPECT_EQ(m.GetColor("_Missing"), Color::White());
}

TEST_F(MaterialTest, ContentMaterialsAreSharedByCopies) {
    // One slot names a library file and the other defines its material in place, the two forms a
    // content list may mix.
    GameObject* car = Build(R"({"name": "Car", "components": [{"type": "MeshRenderer",
        "materials": ["TailLight", {"name": "Body", "shader": "3DAutosports/Car Paint", "color": "#FF0000"}]}]})");
    ASSERT_NE(car, nullptr) << lastError;
    auto* r = car->GetComponent<MeshRenderer>();
    ASSERT_EQ(r->sharedMaterials.size(), 2u);
    EXPECT_EQ(r->sharedMaterials[0]->name, "TailLight") << "a library file's name is its file name";
    EXPECT_FLOAT_EQ(r->sharedMaterials[0]->color.r, 0.4f);
    EXPECT_EQ(r->sharedMaterials[1]->shader, "3DAutosports/Car Paint");

    GameObject* copy = Instantiate(*car);
    auto* rc = copy->GetComponent<MeshRenderer>();
    // Addresses are compared, not values: a copy with the same colour would look right here and
    // still miss later changes to the original.
    EXPECT_EQ(rc->sharedMaterials[0].get(), r->sharedMaterials[0].get());
    EXPECT_EQ(rc->sharedMaterials[1].get(), r->sharedMaterials[1].get()) << "an in-place material is shared too";
    EXPECT_EQ(MaterialLibrary::Get("TailLight").get(), r->sharedMaterials[0].get());
}

TEST_F(MaterialTest, APrivateCopyTravelsWithInstantiate) {
    GameObject* car = Build(R"({"name": "Car", "components": [{"type": "MeshRenderer", "materials": ["TailLight"]}]})");
    ASSERT_NE(car, nullptr) << lastError;
    auto* r = car->GetComponent<MeshRenderer>();
    // The first call makes the private copy and the second returns the same one, so both changes
    // land in one material.
    r->material().EnableKeyword("_EMISSION");
    r->material().emissionColor = Color::Red();

    // If the new car shared this private copy, lighting the lamps of one would light the other's.
    // Instantiate therefore copies it again, with its keyword and colour as they are now.
    auto* rc = Instantiate(*car)->GetComponent<MeshRenderer>();
    ASSERT_TRUE(rc->sharedMaterials[0].instance);
    EXPECT_NE(rc->sharedMaterial(), r->sharedMaterial()) << "the copy owns a copy of its own";
    EXPECT_EQ(rc->sharedMaterial()->name, "TailLight (Instance)");
    EXPECT_TRUE(rc->sharedMaterial()->IsKeywordEnabled("_EMISSION"));
    EXPECT_EQ(rc->material().emissionColor, Color::Red());
    EXPECT_EQ(rc->material().name, "TailLight (Instance)") << "touching an own copy does not copy again";
}

TEST_F(MaterialTest, UnknownMaterialIsAContentError) {
    // One unknown name fails the whole object, so no half-built car comes back. The message has to
    // name both the material and the field, or an author could not find the place.
    EXPECT_EQ(Build(R"({"name": "Car", "components": [{"type": "MeshRenderer", "materials": ["Chrome"]}]})"), nullptr);
    EXPECT_NE(lastError.find("Chrome"), std::string::npos) << lastError;
    EXPECT_NE(lastError.find("MeshRenderer.materials"), std::string::npos) << lastError;
}

}  // namespace
}  // namespace cy
