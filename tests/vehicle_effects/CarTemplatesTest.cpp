// The shipped car templates: every car the catalogues name loads, carries everything a car
// needs, stands on its four wheels in a physics scene, and the cars differ as a choice should.

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "EffectsTestSupport.h"
#include "ai/CanvasAI.h"
#include "data/CarProfile.h"
#include "data/PlayerListManager.h"
#include "data/PlayerList_Cars.h"
#include "match/ModeManager.h"
#include "match/VehicleCameraSettings.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Content.h"
#include "platform/core/Transform.h"
#include "platform/math/MathUtil.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Layers.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/Slider.h"
#include "platform/vehicle/TyreEffects.h"
#include "platform/vehicle/VehicleAudio.h"
#include "platform/vehicle/VehicleDamage.h"
#include "platform/vehicle/VehicleDrivingInput.h"
#include "platform/vehicle/VehiclePhysics.h"
#include "vehicle/BrakeLights.h"
#include "vehicle/CustomizationManager.h"
#include "vehicle/DamageManager.h"
#include "vehicle/DetachablePart.h"
#include "vehicle/DetachableTire.h"
#include "vehicle/HingeJointPart.h"
#include "vehicle/ParticleManager.h"
#include "vehicle/PlayerCarManager.h"
#include "vehicle/TuningPartParent.h"
#include "vehicle/VehicleBodyPart.h"
#include "vehicle/VehicleNitro.h"
#include "vehicle/WheelConfigurator.h"

namespace cy::effectstest {
namespace {

// Gathers the list of cars from the two manager templates and checks those cars at two levels: as
// untouched templates, for their components, references and statistics, and as spawned copies
// driven through physics steps. Each test starts from Catalogue(), whose entries carry the
// resource path that LoadTemplate needs. The physics tests call Floor() first and then place cars
// through Spawn(), which instantiates, names and initialises a copy in that order. The showroom
// test does these steps by hand, because it must save a record between naming the car and
// initialising it.
struct CarEntry {
    std::string path;  // resource path of the template
    std::string name;  // catalogue name
    GameModeType family;
    bool placeholder;  // the catalogue's last entry
};

// Catalogue() removes the managers it creates, whereas Floor() and Spawn() leave their objects in
// the scene for the rest of the test.
class CarTemplatesTest : public EffectsTest {
protected:
    /// Every car template the catalogues name, with the folder the game loads it from.
    std::vector<CarEntry> Catalogue() {
        // Entries for GameModeType::Car are added first, so cars.front() and cars[1] in the tests
        // below come from that list as long as it holds two cars. The entries hold their own
        // strings and stay valid after the managers are destroyed. If either manager template
        // fails to load, the result is empty and the test is already marked as failed.
        std::vector<CarEntry> out;
        GameObject* listsProto = LoadTemplate("Managers/PlayerListManager");
        GameObject* modesProto = LoadTemplate("Managers/ModeManager");
        EXPECT_TRUE(listsProto && modesProto);
        if (!listsProto || !modesProto) return out;
        auto* lists = Instantiate(*listsProto)->GetComponent<PlayerListManager>();
        auto* modes = Instantiate(*modesProto)->GetComponent<ModeManager>();
        engine->RunFrames(1);
        // Appends one catalogue list under the given folder. A type that has no car list records a
        // failure and adds nothing, so the other lists are still collected. The last entry is the
        // placeholder: in a list of five cars, i = 4 gives 4 + 1 == 5 and sets the flag.
        auto add = [&](GameModeType family, const std::string& folder) {
            auto* list = dynamic_cast<PlayerList_Cars*>(lists->GetListByType(family));
            EXPECT_NE(list, nullptr) << ToString(family);
            if (!list) return;
            for (std::size_t i = 0; i < list->cars.size(); ++i)
                out.push_back({folder + list->cars[i].prefabName, list->cars[i].prefabName, family,
                               i + 1 == list->cars.size()});
        };
        // The folder cannot be worked out from the family alone, so each call states it. The tests
        // later rely on the pair: the path tells where a car loads from, the family tells which
        // list named it.
        add(GameModeType::Car, "Player/Vehicles/");
        add(GameModeType::BigCar, "Player/BigCar/");
        // The big-versus-small opponents come from their own family but load from "Player/BigCar/".
        for (const ModeSettings& m : modes->modeSettings)
            if (m.gameMode == GameMode::BigCar && m.enemyType != GameModeType::BigCar) add(m.enemyType, "Player/BigCar/");
        // The managers were needed just for reading their lists. They are destroyed and a frame is
        // run before returning, so the tests that follow place their cars without them.
        Destroy(&lists->gameObject());
        Destroy(&modes->gameObject());
        engine->RunFrames(1);
        return out;
    }

    // The box is 1 m high and centred at y = -0.5, which puts its top face at y = 0. The height
    // checks depend on this, since a settled car is expected to have its origin at ground level.
    // It reaches 300 m from the origin along x and z, which limits how far cars can be spread out
    // or driven.
    void Floor() {
        GameObject* floor = CreateGameObject("Floor");
        floor->tag = "MapFloor";
        floor->layer = Layers::Map;
        floor->transform().SetPosition({0.f, -0.5f, 0.f});
        floor->AddComponent<BoxCollider>()->SetSize({600.f, 1.f, 600.f});
    }

    // Returns null when the template does not load, so callers assert on the result before using
    // it. The rotation is the identity (w comes first), which leaves the car facing +z. The name
    // is set before Init, so the set-up runs under the catalogue name.
    GameObject* Spawn(const CarEntry& e, glm::vec3 at, VariantType type) {
        GameObject* proto = LoadTemplate(e.path);
        if (!proto) return nullptr;
        GameObject* car = Instantiate(*proto, at, glm::quat(1.f, 0.f, 0.f, 0.f));
        car->name = e.name;
        car->GetComponent<PlayerCarManager>()->Init(type);
        return car;
    }
};

// Passing true includes inactive objects, so parts that are switched off in a template still
// count. The result is a signed int so that it can be subtracted from safely: a shortfall becomes
// negative instead of wrapping round to a huge value.
template <class T> int CountInChildren(const GameObject& o) {
    std::vector<T*> all;
    o.GetComponentsInChildren(all, true);
    return static_cast<int>(all.size());
}

/// What a car carries: checked on the template itself.
void ExpectCompleteCar(const GameObject& car) {
    // A failed ASSERT in this helper returns from the helper alone. The calling test goes on to
    // its next car, so one run can report several incomplete templates.
    SCOPED_TRACE(car.name);
    // Missing components are reported with EXPECT so that they all show up together. ASSERT is
    // kept for pointers that the following lines dereference.
    EXPECT_NE(car.GetComponent<Rigidbody>(), nullptr);
    const auto* vehicle = car.GetComponent<VehiclePhysics>();
    ASSERT_NE(vehicle, nullptr);
    EXPECT_EQ(vehicle->WheelCount(), 4);
    EXPECT_NE(car.GetComponent<VehicleDrivingInput>(), nullptr);
    EXPECT_NE(car.GetComponent<VehicleDamage>(), nullptr);
    EXPECT_NE(car.GetComponent<TyreEffects>(), nullptr);
    EXPECT_NE(car.GetComponent<VehicleAudio>(), nullptr);
    EXPECT_NE(car.GetComponent<PlayerCarManager>(), nullptr);
    EXPECT_NE(car.GetComponent<VehicleNitro>(), nullptr);
    EXPECT_NE(car.GetComponent<BrakeLights>(), nullptr);
    EXPECT_NE(car.GetComponent<CustomizationManager>(), nullptr);
    EXPECT_NE(car.GetComponent<VehicleCameraSettings>(), nullptr);
    EXPECT_NE(car.GetComponentInChildren<ParticleManager>(true), nullptr);
    EXPECT_NE(car.GetComponentInChildren<VehicleBodyPart>(true), nullptr);
    const auto* dm = car.GetComponent<DamageManager>();
    ASSERT_NE(dm, nullptr);
    EXPECT_GE(dm->mainVehicleColliders.size(), 1u);
    for (const auto& c : dm->mainVehicleColliders) EXPECT_TRUE(c) << "main collider reference";
    EXPECT_NE(car.transform().Find("CamTarget"), nullptr);
    EXPECT_NE(car.transform().Find("BlobShadow"), nullptr);
    const auto* bar = car.GetComponentInChildren<CanvasAI>(true);
    ASSERT_NE(bar, nullptr);
    EXPECT_NE(&bar->gameObject(), &car) << "the health bar sits in a child";
    EXPECT_TRUE(bar->aiSlider && bar->sliderFill);

    // Panels: two doors, hood, trunk and both bumpers on hinges, and loose panels.
    std::vector<HingeJointPart*> hinges;
    car.GetComponentsInChildren(hinges, true);
    // Kinds are collected in a set, so two hinges of the same kind count once and cannot hide a
    // missing one.
    std::set<HingeJointPart::BodyPart> kinds;
    for (const HingeJointPart* h : hinges) {
        kinds.insert(h->bodyPart);
        // Every hinged panel must also be detachable. The loose panel count below relies on this,
        // because it subtracts the hinges from all detachable parts: 8 detachable parts with 6
        // hinges leave 2 loose ones.
        EXPECT_NE(h->gameObject().GetComponent<DetachablePart>(), nullptr) << h->gameObject().name;
        if (h->useCustomAnchor) {
            EXPECT_TRUE(h->customAnchor) << h->gameObject().name;
        }
    }
    EXPECT_EQ(kinds.size(), 6u) << "both doors, hood, trunk, both bumpers";
    EXPECT_GE(CountInChildren<DetachablePart>(car) - static_cast<int>(hinges.size()), 2) << "loose panels";
    std::vector<DetachablePart*> parts;
    car.GetComponentsInChildren(parts, true);
    std::set<std::string> partNames;
    for (const DetachablePart* p : parts) {
        EXPECT_NE(p->gameObject().GetComponent<MeshFilter>(), nullptr) << "its collider is made from its mesh";
        partNames.insert(p->gameObject().name);
    }
    // The set drops repeated names, so its size equals the part count only when no two parts share
    // a name.
    EXPECT_EQ(partNames.size(), parts.size()) << "parts react by object name: names are unique";

    // Tyres and rims.
    std::vector<DetachableTire*> tyres;
    car.GetComponentsInChildren(tyres, true);
    ASSERT_EQ(tyres.size(), 4u);
    std::set<int> wheelIndices;
    // With exactly four tyres, the set can equal {0, 1, 2, 3} only if each wheel index is used
    // once. A repeated index would leave the set one short.
    for (const DetachableTire* t : tyres) {
        wheelIndices.insert(t->wheelIndex);
        EXPECT_TRUE(t->colliderForImpactEvents) << t->gameObject().name;
        // The rim list and the wheel's children are compared by identity and position: entry i
        // must be the very object at child index i, so reordering the children in a template
        // breaks the match even when all rims are present.
        const auto* rims = t->gameObject().GetComponent<WheelConfigurator>();
        ASSERT_NE(rims, nullptr);
        EXPECT_GE(rims->GetWheelsCount(), 4) << "at least as many rim styles as wheels";
        for (int i = 0; i < rims->GetWheelsCount(); ++i)
            EXPECT_EQ(rims->wheelsList[static_cast<std::size_t>(i)].get(),
                      &t->transform().GetChild(i)->gameObject())
                << "rim " << i << " is the wheel's child " << i << " (the tyre logic copies it)";
        // The tyre keeps its own copy of the wheel radius, which has to agree with the vehicle's
        // wheel of the same index.
        EXPECT_NEAR(t->initialWheelRadius, vehicle->wheels[static_cast<std::size_t>(t->wheelIndex)].radius, 1e-4f);
    }
    EXPECT_EQ(wheelIndices, (std::set<int>{0, 1, 2, 3}));

    // Tuning slots.
    std::vector<TuningPartParent*> slots;
    car.GetComponentsInChildren(slots, true);
    std::map<TuningPart, int> alternatives;
    // The direct children of a slot are its alternatives. A slot that is absent from the car reads
    // as 0 from the map in the loop below, so it fails the minimum of 3 like one with too few
    // choices.
    for (const TuningPartParent* s : slots) alternatives[s->tuningPartType] = s->transform().childCount();
    for (TuningPart slot : {TuningPart::bumperFrontPart, TuningPart::bumperRearPart, TuningPart::hoodPart,
                            TuningPart::spoilerPart, TuningPart::roofPart})
        EXPECT_GE(alternatives[slot], 3) << ToString(slot);

    // Paint, lights, effects.
    const auto* body = car.GetComponentInChildren<VehicleBodyPart>(true);
    // Null renderers and renderers without a material are passed over; what counts is the number
    // that use the car paint shader.
    int paintable = 0;
    for (const auto& r : body->meshRenderers)
        if (r && r->sharedMaterial() && r->sharedMaterial()->shader == VehicleBodyPart::kCarPaintShader) ++paintable;
    EXPECT_GE(paintable, 5) << "body, doors, hood, trunk... carry car paint";
    const auto* lights = car.GetComponent<BrakeLights>();
    ASSERT_EQ(lights->lightObjects.size(), 2u);
    for (const auto& l : lights->lightObjects) {
        ASSERT_TRUE(l);
        const auto* r = l->GetComponent<MeshRenderer>();
        ASSERT_TRUE(r && r->sharedMaterial());
        // Materials are compared by name, so a separate material object with the same name also
        // passes.
        EXPECT_EQ(r->sharedMaterial()->name, lights->defaultLightMaterial->name);
    }
    const auto* fx = car.GetComponentInChildren<ParticleManager>(true);
    EXPECT_TRUE(fx->sparksPS);
    EXPECT_FALSE(fx->smokeParticles.empty());
    EXPECT_FALSE(fx->fireParticles.empty());
    EXPECT_FALSE(fx->boostParticles.empty());
    for (const auto* list : {&fx->smokeParticles, &fx->fireParticles, &fx->boostParticles})
        for (const auto& ps : *list) EXPECT_TRUE(ps);
    ASSERT_TRUE(fx->boostAudioSource);
    // The boost sound must wait until it is asked for; playing on awake would start it as soon as
    // a car appears.
    EXPECT_FALSE(fx->boostAudioSource->playOnAwake);
}

TEST_F(CarTemplatesTest, EveryCatalogueCarIsACompleteCar) {
    const std::vector<CarEntry> cars = Catalogue();
    // A minimum size keeps the loop from passing without having checked a single car. Placeholder
    // entries are included here and must be complete too.
    ASSERT_GE(cars.size(), 10u);
    for (const CarEntry& e : cars) {
        SCOPED_TRACE(e.path);
        GameObject* proto = LoadTemplate(e.path);
        ASSERT_NE(proto, nullptr);
        ExpectCompleteCar(*proto);
    }
}

TEST_F(CarTemplatesTest, EveryCatalogueCarStandsOnItsFourWheelsAsPlayerAndAsOpponent) {
    Floor();
    const std::vector<CarEntry> cars = Catalogue();
    struct Placed {
        // Points into the cars vector, which is const and declared before the placed list, so the
        // pointers stay valid throughout the test.
        const CarEntry* entry;
        GameObject* car;
        VariantType type;
    };
    std::vector<Placed> placed;
    // Each entry takes a 20 m step along x, with its player copy at z = 0 and its opponent copy at
    // z = 25. The third entry, for example, stands at x = -110. The gaps keep the copies from
    // touching while they all settle in the same simulation.
    float x = -150.f;
    for (const CarEntry& e : cars) {
        for (VariantType type : {VariantType::Player, VariantType::Ai}) {
            GameObject* car = Spawn(e, {x, 0.05f, type == VariantType::Player ? 0.f : 25.f}, type);
            ASSERT_NE(car, nullptr) << e.path;
            placed.push_back({&e, car, type});
        }
        x += 20.f;
    }
    // Cars start 5 cm above the ground and need this time to drop onto their suspension and stop
    // moving before contact, height and speed are read.
    Seconds(3.f);
    for (const Placed& p : placed) {
        SCOPED_TRACE(p.entry->path + (p.type == VariantType::Player ? " as the player's car" : " as an opponent"));
        const auto* vehicle = p.car->GetComponent<VehiclePhysics>();
        ASSERT_NE(vehicle->dynamics(), nullptr) << "the vehicle is simulated";
        for (int i = 0; i < 4; ++i) EXPECT_TRUE(vehicle->GetWheelState(i).contact) << "wheel " << i;
        // The y component of the up vector is the cosine of the tilt, so 0.99 allows about 8
        // degrees.
        EXPECT_GT(p.car->transform().up().y, 0.99f) << "upright";
        EXPECT_NEAR(p.car->transform().position().y, 0.f, 0.05f) << "resting on its wheels, origin at the ground";
        const auto* rb = p.car->GetComponent<Rigidbody>();
        EXPECT_FALSE(rb->isKinematic());
        EXPECT_LT(glm::length(rb->velocity()), 0.3f) << "settled";
        EXPECT_NE(p.car->transform().Find("CamTarget"), nullptr);
        EXPECT_EQ(p.car->tag, p.type == VariantType::Player ? "BodyPlayer" : "BodyAi");

        // What the set-up found in the copy.
        const auto* cm = p.car->GetComponent<CustomizationManager>();
        EXPECT_EQ(cm->tuningParts.size(), 5u);
        EXPECT_EQ(cm->wheelsConfigs.size(), 4u);
        // Comparing each wheel with the first one shows that all four carry the same rim style,
        // whichever style that is.
        for (const auto& w : cm->wheelsConfigs) EXPECT_EQ(w->currentWheelIndex, cm->wheelsConfigs[0]->currentWheelIndex);
        const auto* dm = p.car->GetComponent<DamageManager>();
        // Eight is the six hinged panels plus the two loose ones that the template check requires.
        EXPECT_GE(dm->allDetachableParts.size(), 8u);
        EXPECT_EQ(dm->allDetachableTires.size(), 4u);
        const auto* deform = p.car->GetComponent<VehicleDamage>();
        EXPECT_TRUE(deform->enabled());
        EXPECT_GE(deform->DrawnMeshCount(), 6);
        EXPECT_EQ(deform->ColliderCount(), 2);
        if (p.type == VariantType::Player) {
            const auto* lights = p.car->GetComponent<BrakeLights>();
            EXPECT_EQ(lights->cachedMaterials.size(), 2u) << "one lit copy per tail light";
            EXPECT_TRUE(p.car->GetComponent<VehicleNitro>()->enabled());
        }
        // The search includes inactive objects because the player's copy has its bar switched off,
        // and it must still be found to check that.
        const auto* bar = p.car->GetComponentInChildren<CanvasAI>(true);
        EXPECT_EQ(bar->gameObject().activeSelf(), p.type == VariantType::Ai) << "the bar shows above opponents";
        if (p.type == VariantType::Ai) {
            EXPECT_FLOAT_EQ(bar->sliderFill->fillAmount(), 1.f);
        }
        // The layer is checked on the rim that is currently shown, as that is the one chosen
        // during set-up.
        const auto* rim = cm->wheelsConfigs[0]->ShownWheel();
        ASSERT_NE(rim, nullptr);
        EXPECT_EQ(rim->layer, p.type == VariantType::Player ? Layers::BodyPlayer : Layers::BodyAi);
    }
}

TEST_F(CarTemplatesTest, ChoosingACarMattersAndBigVehiclesAreBiggerAndHeavier) {
    struct Stats {
        float mass, speed, force, health, wheelbase, track;
    };
    // Reads the template directly, before any Init has run. Wheels 0, 1 and 2 are used as front
    // left, front right and rear left: wheelbase is the z distance between front and rear, track
    // the x distance between left and right. Front wheels at z = 1.2 and rear wheels at z = -1.2
    // would give 2.4 m.
    auto statsOf = [](const GameObject& car) {
        const auto* v = car.GetComponent<VehiclePhysics>();
        const glm::vec3 fl = v->wheels[0].position, fr = v->wheels[1].position, rl = v->wheels[2].position;
        return Stats{car.GetComponent<Rigidbody>()->mass(), v->maxSpeedForward, v->maxDriveForce,
                     car.GetComponent<DamageManager>()->maxDamage, fl.z - rl.z, fr.x - fl.x};
    };
    std::vector<Stats> small, big;
    std::set<std::tuple<float, float, float>> choices;
    for (const CarEntry& e : Catalogue()) {
        if (e.placeholder) continue;
        GameObject* proto = LoadTemplate(e.path);
        ASSERT_NE(proto, nullptr) << e.path;
        const Stats s = statsOf(*proto);
        SCOPED_TRACE(e.path);
        EXPECT_GT(s.speed, 25.f) << "km/h";
        EXPECT_LT(s.speed, 90.f) << "km/h";
        // Force divided by mass is the acceleration, so a 1000 kg car needs more than 2500 N of
        // drive force.
        EXPECT_GT(s.force / s.mass, 2.5f) << "m/s² at full throttle";
        // Entries that load from the big car folder but belong to another family go into neither
        // group. They still have to pass the speed and acceleration limits above, but they are not
        // held to the size comparison.
        if (e.path.starts_with("Player/Vehicles/")) {
            small.push_back(s);
            choices.insert({s.speed, s.force, s.health});
        } else if (e.family == GameModeType::BigCar) {
            big.push_back(s);
        }
    }
    // An empty group would let the nested comparison below pass without comparing anything.
    ASSERT_FALSE(small.empty());
    ASSERT_FALSE(big.empty());
    // The set holds one item for each distinct combination of speed, force and health. Two cars
    // may share one or two of these values, but not all three.
    EXPECT_EQ(choices.size(), small.size()) << "no two cars drive and last alike";
    for (const Stats& b : big)
        for (const Stats& s : small) {
            // Every big vehicle is compared with every small one, so the lightest big vehicle must
            // weigh more than twice the heaviest small car.
            EXPECT_GT(b.mass, 2.f * s.mass);
            EXPECT_GT(b.wheelbase, s.wheelbase + 0.5f);
            EXPECT_GT(b.track, s.track);
            EXPECT_GT(b.health, s.health);
        }
}

TEST_F(CarTemplatesTest, SmokeAndFireFollowTheDamageThresholds) {
    Floor();
    GameManager* gm = Match(true);
    const std::vector<CarEntry> cars = Catalogue();
    ASSERT_FALSE(cars.empty());
    GameObject* car = Spawn(cars.front(), {0.f, 0.05f, 0.f}, VariantType::Player);
    ASSERT_NE(car, nullptr);
    GameObject* bot = Spawn(cars.front(), {20.f, 0.05f, 0.f}, VariantType::Ai);
    Seconds(0.5f);
    auto* dm = car->GetComponent<DamageManager>();
    auto* fx = car->GetComponentInChildren<ParticleManager>();
    // The player's car starts to smoke at 75 % of its maximum damage, the opponent at 50 %. With a
    // maximum of 100, these thresholds are 75 and 50.
    const int smokeFrom = RoundToInt(dm->maxDamage * 0.75f);
    ASSERT_EQ(dm->damageWhenSmokeStarts, smokeFrom);
    // The amounts below add up to exact totals, so the damage has to start at zero.
    ASSERT_EQ(dm->currentDamage, 0.f);

    // Stops one point short of the threshold and then adds the last point, which pins the change
    // to the exact value. With a maximum of 100, 74 gives no smoke and 75 does.
    dm->AddDamage(smokeFrom - 1);
    EXPECT_FALSE(fx->isPlayingSmoke);
    EXPECT_FALSE(fx->smokeParticles[0]->isPlaying());
    dm->AddDamage(1);
    EXPECT_TRUE(fx->isPlayingSmoke);
    EXPECT_TRUE(fx->smokeParticles[0]->isPlaying());
    EXPECT_FALSE(fx->isPlayingFire);
    // A playing system needs simulated time before it has emitted particles, so the count is read
    // after half a second.
    Seconds(0.5f);
    EXPECT_GT(fx->smokeParticles[0]->particleCount(), 0);

    auto* botDm = bot->GetComponent<DamageManager>();
    auto* botFx = bot->GetComponentInChildren<ParticleManager>();
    const int botSmoke = RoundToInt(botDm->maxDamage * 0.5f);
    EXPECT_EQ(botDm->damageWhenSmokeStarts, botSmoke);
    // The opponent is tested while the match is still running, because the player's final damage
    // further down ends it.
    botDm->AddDamage(botSmoke - 1);
    EXPECT_FALSE(botFx->isPlayingSmoke);
    botDm->AddDamage(1);
    EXPECT_TRUE(botFx->isPlayingSmoke);

    // Adds what is left up to the maximum. For a maximum of 100 the total becomes 74 + 1 + 25 =
    // 100, which starts the fire and ends the match.
    dm->AddDamage(static_cast<int>(dm->maxDamage) - smokeFrom);
    EXPECT_TRUE(fx->isPlayingFire);
    for (const auto& ps : fx->fireParticles) EXPECT_TRUE(ps->isPlaying());
    EXPECT_FALSE(gm->inGame) << "the player's car at its maximum ends the match";
}

TEST_F(CarTemplatesTest, AShowroomCarShowsItsRecordsPartsAndRimsAndStaysStill) {
    Floor();
    const std::vector<CarEntry> cars = Catalogue();
    ASSERT_FALSE(cars.empty());
    GameObject* proto = LoadTemplate(cars[1].path);
    ASSERT_NE(proto, nullptr);
    // Spawn() is not used here because it would call Init straight away, before the record below
    // could be saved.
    GameObject* car = Instantiate(*proto, {0.f, 0.5f, 0.f}, glm::quat(1.f, 0.f, 0.f, 0.f));
    car->name = cars[1].name;
    auto* pcm = car->GetComponent<PlayerCarManager>();
    CarProfile record = CarProfile::CreateDefault();
    // The chosen indices fit the minimum numbers the template check demands: index 2 needs three
    // bumpers and index 3 needs four rims. They also differ from one another, so a mix-up between
    // slots would show.
    record.bumperFrontPart.index = 2;
    record.bumperFrontPart.color = "1,0,0,1";
    record.roofPart.index = 1;
    record.tirePart.index = 3;
    // Saving has to come before Init, since the set-up is what applies the record to the parts,
    // colours and rims.
    ASSERT_TRUE(pcm->SaveProfile(record));
    pcm->Init(VariantType::Showroom);
    // Under ordinary gravity a free car would drop the 0.5 m to the floor in about 0.32 s, so
    // after a full second an unchanged height shows that it is really held in place.
    Seconds(1.f);
    const auto* cm = car->GetComponent<CustomizationManager>();
    const TuningPartParent* front = cm->GetTuningPartByType(TuningPart::bumperFrontPart);
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(front->GetEnabledPart(), front->allPartObjects[2].get());
    const auto* frontRenderer = front->allPartObjects[2]->GetComponent<MeshRenderer>();
    EXPECT_EQ(frontRenderer->sharedMaterial()->color, Color::Red());
    const TuningPartParent* roof = cm->GetTuningPartByType(TuningPart::roofPart);
    EXPECT_EQ(roof->GetEnabledPart(), roof->allPartObjects[1].get());
    for (const auto& w : cm->wheelsConfigs) EXPECT_EQ(w->currentWheelIndex, 3);
    EXPECT_TRUE(car->GetComponent<Rigidbody>()->isKinematic());
    EXPECT_NEAR(car->transform().position().y, 0.5f, 1e-4f) << "the showroom car does not fall";
    EXPECT_EQ(car->tag, "DummyCar");
}

TEST_F(CarTemplatesTest, EveryCarReachesItsTopSpeedAndStaysUprightAtFullLock) {
    Floor();
    std::vector<std::pair<const CarEntry*, GameObject*>> placed;
    const std::vector<CarEntry> cars = Catalogue();
    // Lanes are 40 m apart, wider than in the standing test, because here the cars also steer.
    // They start at z = -150 to leave a long run: a car at 90 km/h (25 m/s) covers 350 m in 14 s
    // and ends near z = 200, still on the floor.
    float x = -200.f;
    for (const CarEntry& e : cars) {
        if (e.path.starts_with("Player/BigCar/") && e.family != GameModeType::BigCar) continue;  // copies
        GameObject* car = Spawn(e, {x, 0.05f, -150.f}, VariantType::Player);
        ASSERT_NE(car, nullptr);
        placed.emplace_back(&e, car);
        x += 40.f;
    }
    Seconds(0.5f);
    // Switches off the driving input component so that the throttle and steering values set here
    // are the ones in effect. It is called again before every step, which keeps the values applied
    // throughout the run.
    auto drive = [&](float steer) {
        for (auto& [e, car] : placed) {
            auto* v = car->GetComponent<VehiclePhysics>();
            car->GetComponent<VehicleDrivingInput>()->SetEnabled(false);
            v->throttleInput = 1.f;
            v->steerInput = steer;
        }
    };
    for (int i = 0; i < 500; ++i) {  // 10 s
        drive(0.f);
        Steps(1);
    }
    for (auto& [e, car] : placed) {
        SCOPED_TRACE(e->path);
        const auto* v = car->GetComponent<VehiclePhysics>();
        // The margin is 12 % either way: a car with a limit of 20 m/s must be doing between 17.6
        // and 22.4 m/s, so both falling short and overshooting fail.
        EXPECT_NEAR(v->ForwardSpeed(), v->MaxSpeedForwardMs(), 0.12f * v->MaxSpeedForwardMs());
    }
    for (int i = 0; i < 200; ++i) {  // 4 s at full lock
        drive(1.f);
        Steps(1);
    }
    for (auto& [e, car] : placed) {
        SCOPED_TRACE(e->path);
        // This limit corresponds to a tilt of about 26 degrees, looser than in the standing test
        // because the body leans in a turn.
        EXPECT_GT(car->transform().up().y, 0.9f) << "still on its wheels";
        int touching = 0;
        for (int i = 0; i < 4; ++i) touching += car->GetComponent<VehiclePhysics>()->GetWheelState(i).contact ? 1 : 0;
        // One wheel may be off the ground, as an inner wheel can lift during a hard turn.
        EXPECT_GE(touching, 3);
    }
}

TEST_F(CarTemplatesTest, ACrashDentsTheCarsBody) {
    Floor();
    GameObject* wall = CreateGameObject("Wall");
    wall->layer = Layers::Map;
    // The wall is 1 m thick and centred at z = 12, so its near face is at z = 11.5. It stands on
    // the floor from y = 0 to y = 2, directly in the car's path.
    wall->transform().SetPosition({0.f, 1.f, 12.f});
    wall->AddComponent<BoxCollider>()->SetSize({20.f, 2.f, 1.f});
    const std::vector<CarEntry> cars = Catalogue();
    GameObject* car = Spawn(cars.front(), {0.f, 0.05f, 0.f}, VariantType::Player);
    ASSERT_NE(car, nullptr);
    Seconds(0.5f);
    // The speed is set directly once the car has settled, with no throttle. At 14 m/s the car
    // would cover 21 m in the 1.5 s that follow, well beyond the wall, so the impact falls within
    // that time.
    car->GetComponent<Rigidbody>()->SetVelocity({0.f, 0.f, 14.f});
    Seconds(1.5f);
    EXPECT_TRUE(car->GetComponent<VehicleDamage>()->IsDeformed());
}

}  // namespace
}  // namespace cy::effectstest
