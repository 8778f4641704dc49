// Parts, rims and paint from the car's record, per variant; the paint text; the body paint.

#include <memory>
#include <string>
#include <vector>

#include "EffectsTestSupport.h"
#include "data/PlayerListManager.h"
#include "platform/core/Transform.h"
#include "platform/physics/Layers.h"
#include "platform/physics/MeshCollider.h"
#include "platform/render/Material.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "vehicle/CustomizationManager.h"
#include "vehicle/CustomizingManager.h"
#include "vehicle/PaintColor.h"
#include "vehicle/PlayerCarManager.h"
#include "vehicle/TuningPartParent.h"
#include "vehicle/VehicleBodyPart.h"
#include "vehicle/WheelConfigurator.h"

namespace cy::effectstest {
namespace {

// --- the paint text ------------------------------------------------------------------------

TEST(PaintColor, ReadsFourNumbersAndRejectsEverythingElse) {
    struct Case {
        const char* text;
        bool ok;
        Color expected;
    };
    // The accepted rows show that spaces around a number are ignored and that a channel outside 0
    // to 1 is clamped, so "1.5,-1,0,1" reads as 1, 0, 0, 1. The rejected rows cover too few and
    // too many numbers, an empty field, a word, a wrong separator, trailing text after a valid
    // number, and "nan", which clamping could not bring into range.
    const Case cases[] = {
        {"1,0.5,0,1", true, {1.f, 0.5f, 0.f, 1.f}},
        {" 0.25 , 0.5,0.75 ,0.5", true, {0.25f, 0.5f, 0.75f, 0.5f}},
        {"1.5,-1,0,1", true, {1.f, 0.f, 0.f, 1.f}},  // clamped to the channel range
        {"1,0.5,0", false, {}},
        {"1,0.5,0,1,1", false, {}},
        {"1,,0,1", false, {}},
        {"red", false, {}},
        {"1;0.5;0;1", false, {}},
        {"1,0.5,0,1x", false, {}},
        {"nan,0,0,1", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        // Gray matches none of the accepted colours and shares no red value with the malformed
        // rows that start with 1. If "1,0.5,0" were written channel by channel before the count
        // was checked, red would become 1 and the unchanged check below would notice.
        Color out = Color::Gray();
        std::string error;
        EXPECT_EQ(ParsePaintColor(c.text, out, &error), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(out, c.expected) << c.text;
        } else {
            EXPECT_EQ(out, Color::Gray()) << "left unchanged: " << c.text;
            EXPECT_FALSE(error.empty()) << c.text;
        }
    }
    Color back;
    // 0.1 and 0.35 have no exact binary form, so digits dropped by the formatter could show up
    // after the round trip. The call also covers parsing without an error string, since the third
    // argument is left out.
    ASSERT_TRUE(ParsePaintColor(FormatPaintColor({0.1f, 0.35f, 1.f, 0.8f}), back));
    EXPECT_EQ(back, (Color{0.1f, 0.35f, 1.f, 0.8f}));
}

// --- a small car built in code ---------------------------------------------------------------

constexpr TuningPart kSlots[] = {TuningPart::bumperFrontPart, TuningPart::bumperRearPart, TuningPart::hoodPart,
                                 TuningPart::spoilerPart, TuningPart::roofPart};

// Builds one car with five part groups of three alternatives, four wheels of four rims, and a body
// with a separate cabin renderer. SetUp only assembles the objects. A test must still call Apply,
// or Init on the customization manager, before it looks at parts or rims that the manager has
// gathered.
class CustomizationTest : public EffectsTest {
protected:
    // One material serves all fifteen alternatives, five groups times three. Painting it directly
    // instead of a copy would recolour every part, which the checks on unselected alternatives and
    // on this material would catch.
    std::shared_ptr<Material> partPaint = std::make_shared<Material>();
    std::shared_ptr<Material> carPaint = std::make_shared<Material>();
    std::shared_ptr<Material> glass = std::make_shared<Material>();
    // Differs from the red, green and blue the tests paint with and from the white expected of
    // glass, so an unpainted surface can be told from a painted one.
    const Color stock{0.3f, 0.3f, 0.3f, 1.f};

    GameObject* root = nullptr;
    PlayerCarManager* pcm = nullptr;
    CustomizationManager* cm = nullptr;
    // Tests address groups by number, so the order of kSlots matters: 0 front bumper, 1 rear
    // bumper, 2 hood, 3 spoiler, 4 roof. Reordering that array silently changes which slot a test
    // examines.
    std::vector<TuningPartParent*> groups;  // in kSlots order
    std::vector<WheelConfigurator*> wheels;
    VehicleBodyPart* body = nullptr;
    MeshRenderer* bodyRenderer = nullptr;
    MeshRenderer* cabinRenderer = nullptr;

    void SetUp() override {
        EffectsTest::SetUp();
        partPaint->name = "PartPaint";
        partPaint->color = stock;
        carPaint->name = "CarPaint";
        // The shader is what marks a material as body paint. Glass is not given it, so the two
        // slots of the body renderer can be expected to behave differently when the body is
        // coloured.
        carPaint->shader = VehicleBodyPart::kCarPaintShader;
        carPaint->color = stock;
        glass->name = "Glass";

        root = CreateGameObject("TestCar");
        root->layer = Layers::BodyPlayer;
        pcm = root->AddComponent<PlayerCarManager>();
        cm = root->AddComponent<CustomizationManager>();
        for (TuningPart slot : kSlots) {
            // Groups are only parented under the car and never handed to the customization
            // manager. The five entries expected in tuningParts therefore depend on the manager
            // finding them in the hierarchy.
            GameObject* g = CreateGameObject(std::string(ToString(slot)) + "Group", &root->transform());
            auto* group = g->AddComponent<TuningPartParent>();
            group->tuningPartType = slot;
            for (int i = 0; i < 3; ++i) {
                GameObject* alt = CreateGameObject("Alt" + std::to_string(i), &g->transform());
                alt->AddComponent<MeshRenderer>()->sharedMaterials = {MaterialRef(partPaint)};
                // Each group starts with part 0 alone visible. A test that expects 1 or 2
                // therefore proves a switch, while one that expects 0 also relies on the other
                // alternatives staying hidden.
                alt->SetActive(i == 0);
            }
            groups.push_back(group);
        }
        for (int w = 0; w < 4; ++w) {
            GameObject* wheel = CreateGameObject("Wheel" + std::to_string(w), &root->transform());
            wheel->layer = Layers::BodyPlayer;
            auto* config = wheel->AddComponent<WheelConfigurator>();
            for (int i = 0; i < 4; ++i) {
                GameObject* rim = CreateGameObject("Rim" + std::to_string(i), &wheel->transform());
                // The mesh gives the showroom's collider some geometry to take; the collider test
                // requires a shared mesh with vertices.
                rim->AddComponent<MeshFilter>()->SetMesh("Cube(size=0.2x0.6x0.6)");
                // The child exists so that the opponent test can check that a rim's layer is also
                // passed down to the objects below it.
                CreateGameObject("Spoke", &rim->transform());
                config->wheelsList.emplace_back(rim);
                rim->SetActive(i == 0);
            }
            wheels.push_back(config);
        }
        GameObject* bodyObject = CreateGameObject("Body", &root->transform());
        body = bodyObject->AddComponent<VehicleBodyPart>();
        bodyRenderer = bodyObject->AddComponent<MeshRenderer>();
        // Slot order is relied on by the tests: index 0 is paintable, index 1 is glass.
        bodyRenderer->sharedMaterials = {MaterialRef(carPaint), MaterialRef(glass)};
        cabinRenderer = CreateGameObject("Cabin", &bodyObject->transform())->AddComponent<MeshRenderer>();
        cabinRenderer->sharedMaterials = {MaterialRef(carPaint)};
        // Only the cabin is listed here. The body's own renderer is left out on purpose for the
        // test that expects ColorBody to add it, taking the list from one entry to two.
        body->meshRenderers.emplace_back(cabinRenderer);
    }

    /// Sets up the car as `type` the way the car set-up does.
    void Apply(VariantType type, const CarProfile& profile) {
        // The record goes in first and the variant is chosen after Init, so both are in place when
        // SetUpTuningParts decides which parts, paint and rims to show.
        pcm->profile = profile;
        cm->Init();
        pcm->activeType = type;
        cm->SetUpTuningParts();
    }

    // Gives the index of the visible part only if exactly one is visible. Otherwise the result is
    // -100 minus the count, so none gives -100 and two give -102. Neither can be mistaken for an
    // index, and a failed expectation tells how many parts were on.
    static int Shown(const TuningPartParent& g) {
        int shown = -1, count = 0;
        for (int i = 0; i < g.GetPartsCount(); ++i)
            if (g.allPartObjects[static_cast<std::size_t>(i)]->activeSelf()) {
                shown = i;
                ++count;
            }
        return count == 1 ? shown : -100 - count;
    }
    // Reads the material now in the renderer's first slot. Since a painted part reads red here
    // while partPaint stays stock, painting has to put a separate copy into that slot.
    static Color PartColor(const TuningPartParent& g, int i) {
        const MeshRenderer* r = g.allPartObjects[static_cast<std::size_t>(i)]->GetComponent<MeshRenderer>();
        return r->sharedMaterial()->color;
    }

    /// A menu-side vehicle list whose current vehicle has the body paint `color`.
    void BodyPaintInRecord(const std::string& color) {
        // Body paint comes from this list and not from the CarProfile passed to Apply, so tests
        // about the body need this call as well. They run a step afterwards, before the paint is
        // looked up.
        auto* lists = CreateGameObject("PlayerListManager")->AddComponent<PlayerListManager>();
        auto gpp = std::make_shared<GenericPlayerProfile>();
        gpp->profileName = "TestCar";
        GenericProfileAttribute paint;
        paint.aType = GenericAttributeType::Part;
        paint.aName = "bodyPart";
        paint.aColor = color;
        gpp->values.push_back(paint);
        lists->activeProfiles = {gpp};
        lists->playerIndex = 0;
    }
};

// Gives all five slots the same index and paint, but always asks for rim 2. With a part index of
// 1, a mix-up between part and rim indices would therefore be visible.
CarProfile RecordWith(int index, const std::string& color) {
    CarProfile p = CarProfile::CreateDefault();
    for (TuningPart slot : kSlots) {
        p.Slot(ToString(slot))->index = index;
        p.Slot(ToString(slot))->color = color;
    }
    p.tirePart.index = 2;
    return p;
}

TEST_F(CustomizationTest, ThePlayersCarShowsTheRecordsPartsPaintAndRims) {
    Apply(VariantType::Player, RecordWith(2, "1,0,0,1"));
    ASSERT_EQ(cm->tuningParts.size(), 5u);
    ASSERT_EQ(cm->wheelsConfigs.size(), 4u);
    for (const TuningPartParent* g : groups) {
        SCOPED_TRACE(ToString(g->tuningPartType));
        EXPECT_EQ(Shown(*g), 2);
        EXPECT_EQ(PartColor(*g, 2), Color::Red()) << "the part's own copy is painted";
        // Part 1 shares its template with part 2, so its stock colour shows that only the selected
        // alternative was painted.
        EXPECT_EQ(PartColor(*g, 1), stock);
    }
    EXPECT_EQ(partPaint->color, stock) << "the shared material is untouched";
    for (const WheelConfigurator* w : wheels) {
        EXPECT_EQ(w->currentWheelIndex, 2);
        EXPECT_TRUE(w->wheelsList[2]->activeSelf());
        EXPECT_FALSE(w->wheelsList[0]->activeSelf());
        EXPECT_EQ(w->wheelsList[2]->layer, Layers::BodyPlayer);
        EXPECT_EQ(w->wheelsList[2]->GetComponent<MeshCollider>(), nullptr) << "only the showroom adds colliders";
    }
}

TEST_F(CustomizationTest, ASlotWithDefaultPaintKeepsTheTemplatePaint) {
    Apply(VariantType::Player, RecordWith(1, "Default"));
    for (const TuningPartParent* g : groups) {
        EXPECT_EQ(Shown(*g), 1);
        EXPECT_EQ(PartColor(*g, 1), stock);
    }
}

TEST_F(CustomizationTest, PaintThatDoesNotParseIsLoggedAndThePartKeepsItsTemplatePaint) {
    CarProfile record = RecordWith(1, "0,0,1,1");
    record.hoodPart.color = "0.5,zz,0,1";
    Apply(VariantType::Player, record);
    const TuningPartParent* hood = groups[2];
    EXPECT_EQ(Shown(*hood), 1) << "the chosen part is still shown";
    EXPECT_EQ(PartColor(*hood, 1), stock);
    EXPECT_EQ(log.Errors("keeps its paint"), 1);
    for (const TuningPartParent* g : {groups[0], groups[1], groups[3], groups[4]})
        EXPECT_EQ(PartColor(*g, 1), Color::Blue()) << "the rest of the set-up went on";
}

TEST_F(CustomizationTest, AnIndexBeyondTheSlotsAlternativesShowsTheFirstWithAWarning) {
    CarProfile record = RecordWith(1, "Default");
    // Covers both ends of the range: 7 is past three parts, -1 is below zero, and 9 is past four
    // rims.
    record.spoilerPart.index = 7;
    record.roofPart.index = -1;
    record.tirePart.index = 9;
    Apply(VariantType::Player, record);
    EXPECT_EQ(Shown(*groups[3]), 0);
    EXPECT_EQ(Shown(*groups[4]), 0);
    EXPECT_EQ(Shown(*groups[0]), 1);
    EXPECT_EQ(log.Warnings("showing part 0"), 2);
    for (const WheelConfigurator* w : wheels) {
        EXPECT_EQ(w->currentWheelIndex, 0) << "the tyre logic copies the rim that is shown";
        EXPECT_TRUE(w->wheelsList[0]->activeSelf());
    }
    // The single bad rim index is reported once by each of the four wheels, whereas the parts
    // above give one warning per bad slot.
    EXPECT_EQ(log.Warnings("showing rim 0"), 4);
}

TEST_F(CustomizationTest, AnOpponentShowsStockPartsInTemplatePaintAndOneRandomRimSet) {
    // The record asks for part 2 in red, so seeing part 0 in stock paint shows that an opponent's
    // set-up ignores it.
    Apply(VariantType::Ai, RecordWith(2, "1,0,0,1"));
    for (const TuningPartParent* g : groups) {
        EXPECT_EQ(Shown(*g), 0);
        EXPECT_EQ(PartColor(*g, 0), stock);
    }
    // Repeated because a single draw could be in range, or equal on all wheels, by luck. Comparing
    // with wheel 0 requires one draw shared by the car, not one per wheel.
    for (int round = 0; round < 6; ++round) {
        cm->EnableFirstDefaultWheels();
        const int rim = wheels[0]->currentWheelIndex;
        EXPECT_GE(rim, 0);
        EXPECT_LT(rim, 4) << "drawn below the number of wheels";
        for (const WheelConfigurator* w : wheels) {
            EXPECT_EQ(w->currentWheelIndex, rim);
            EXPECT_TRUE(w->wheelsList[static_cast<std::size_t>(rim)]->activeSelf());
            EXPECT_EQ(w->wheelsList[static_cast<std::size_t>(rim)]->layer, Layers::BodyAi);
            EXPECT_EQ(w->wheelsList[static_cast<std::size_t>(rim)]->transform().GetChild(0)->gameObject().layer,
                      Layers::BodyAi);
        }
    }
}

TEST_F(CustomizationTest, TheShowroomCarGetsRimCollidersAndItsBodyPaint) {
    BodyPaintInRecord("0,1,0,1");
    auto* holder = CreateGameObject("CustomizingManager")->AddComponent<CustomizingManager>();
    // Gives the vehicle list and the holder a frame to start before the set-up looks for them.
    Steps(1);
    Apply(VariantType::Showroom, RecordWith(1, "Default"));
    for (const WheelConfigurator* w : wheels) {
        const auto* collider = w->wheelsList[2]->GetComponent<MeshCollider>();
        ASSERT_NE(collider, nullptr);
        EXPECT_TRUE(collider->convex());
        EXPECT_TRUE(collider->sharedMesh() && !collider->sharedMesh()->vertices.empty());
    }
    EXPECT_EQ(holder->currentPlayerManager.get(), pcm) << "the menu's holder takes the showroom car";
    // No time passes between Apply and this check, so the showroom paints at once, unlike the
    // player's body with its one-second delay.
    EXPECT_EQ(bodyRenderer->materials()[0]->color, Color::Green());
    EXPECT_EQ(cabinRenderer->materials()[0]->color, Color::Green());
    holder->Init();
    EXPECT_EQ(holder->wheelConfigs.size(), 4u);
    ASSERT_TRUE(holder->playerProfile);
    EXPECT_EQ(holder->playerProfile->profileName, "TestCar");
}

TEST_F(CustomizationTest, BodyPaintReachesOnlyCarPaintMaterialsOfEveryListedRenderer) {
    BodyPaintInRecord("0,0,1,1");
    Steps(1);
    EXPECT_TRUE(body->ColorBody());
    EXPECT_EQ(body->meshRenderers.size(), 2u) << "the body's own renderer was added";
    EXPECT_EQ(bodyRenderer->materials()[0]->color, Color::Blue());
    EXPECT_EQ(bodyRenderer->materials()[1]->color, Color::White()) << "glass keeps its colour";
    EXPECT_EQ(cabinRenderer->materials()[0]->color, Color::Blue());
    EXPECT_EQ(carPaint->color, stock) << "other cars sharing the paint keep theirs";
    EXPECT_TRUE(body->ColorBody());
    EXPECT_EQ(body->meshRenderers.size(), 3u) << "a second call lists the body again";
    EXPECT_EQ(bodyRenderer->materials()[0]->color, Color::Blue());
    EXPECT_EQ(log.Infos("ColorBody"), 2);
}

TEST_F(CustomizationTest, BodyPaintThatDoesNotParseOrHasNoRecordKeepsThePaint) {
    EXPECT_FALSE(body->ColorBody()) << "no vehicle list";
    EXPECT_EQ(bodyRenderer->sharedMaterial()->color, stock);
    BodyPaintInRecord("blue");
    Steps(1);
    EXPECT_FALSE(body->ColorBody());
    EXPECT_EQ(bodyRenderer->materials()[0]->color, stock);
    // The first call, with no vehicle list, also returned false but logged no such error. Only the
    // unreadable "blue" counts.
    EXPECT_EQ(log.Errors("keeps its paint"), 1);
}

TEST_F(CustomizationTest, ThePlayersBodyPaintsItselfOneSecondAfterItComesOn) {
    BodyPaintInRecord("1,0,0,1");
    pcm->activeType = VariantType::Player;
    // Switched off before the first step so that the delay cannot begin early; it runs from the
    // activation below. 0.9 s is still before the paint, and a further 0.2 s makes 1.1 s, just
    // past it.
    body->gameObject().SetActive(false);
    Steps(1);
    body->gameObject().SetActive(true);
    Seconds(0.9f);
    EXPECT_EQ(bodyRenderer->sharedMaterial()->color, stock);
    Seconds(0.2f);
    EXPECT_EQ(bodyRenderer->materials()[0]->color, Color::Red());

    // An opponent's body keeps the template paint.
    pcm->activeType = VariantType::Ai;
    // Puts the cabin back to stock so that any repaint would show. Switching the body off and on
    // starts a new activation, and 1.5 s is well past the delay.
    cabinRenderer->materials()[0]->color = stock;
    body->gameObject().SetActive(false);
    body->gameObject().SetActive(true);
    Seconds(1.5f);
    EXPECT_EQ(cabinRenderer->materials()[0]->color, stock);
}

TEST_F(CustomizationTest, LookUpsByType) {
    cm->Init();
    EXPECT_EQ(cm->GetTuningPartByType(TuningPart::hoodPart), groups[2]);
    // Rims have no part group, since the wheel configurators hold them, so this type yields null
    // even though the record has a tirePart.
    EXPECT_EQ(cm->GetTuningPartByType(TuningPart::tirePart), nullptr);
    EXPECT_EQ(groups[0]->GetPartsCount(), 3);
    EXPECT_EQ(groups[0]->GetEnabledPart(), groups[0]->allPartObjects[0].get());
    EXPECT_EQ(wheels[0]->GetWheelsCount(), 4);
    // The index is only stored here; SetWheelsByIndex then applies it to all four wheels, without
    // a full set-up.
    cm->wheelsIndex = 3;
    cm->SetWheelsByIndex();
    for (const WheelConfigurator* w : wheels) EXPECT_EQ(w->currentWheelIndex, 3);
}

}  // namespace
}  // namespace cy::effectstest
