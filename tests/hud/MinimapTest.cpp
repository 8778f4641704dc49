// The minimap: heading-up placement, the radar rim, blip styles and growth, dying blips.

#include "HudTestSupport.h"

#include "hud/Blip.h"
#include "platform/ui/RectTransform.h"

namespace cy::hudtest {
namespace {

// Places objects around the player's vehicle, registers blips for them, runs frames and reads back
// where the blips sit on the map and how large they are. Start has to run before Register, since
// it builds the arena and fixes the zoom that the expected numbers rely on. Tests with timed steps
// note the game time first and run to offsets from it, adding kFrame where a change may land a
// frame late.
constexpr float kFrame = 1.f / 30.f;

class HudMinimap : public HudTest {
protected:
    Arena a;
    // A zoom of 10 turns one world unit into 10 map units, so an object 5 to the right is expected
    // at x = 50. The rim lies at 100, which is 10 world units away.
    void Start(PlayerKind kind = PlayerKind::Car) {
        a = StartArena(kind);
        a.minimap->ZoomLevel = 10.f;
    }
    GameObject* Opponent(glm::vec3 at) {
        GameObject* o = CreateGameObject("BOT");
        o->transform().SetPosition(at);
        return o;
    }
    // Relies on the map appending new entries at the back of its list. The returned pointer is
    // only good while the blip lives; tests that outlast it hold a Ref as well.
    Blip* Register(GameObject* o, BlipType type = BlipType::Enemy) {
        a.minimap->RegisterNewMiniMapBlip(o, type);
        return a.minimap->blips.back().blip.get();
    }
    static glm::vec2 At(const Blip* b) { return b->rectTransform()->anchoredPosition; }
    static glm::vec2 Size(const Blip* b) { return b->rectTransform()->sizeDelta; }
};

void ExpectNear(glm::vec2 got, glm::vec2 want, float tol, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, tol) << what;
    EXPECT_NEAR(got.y, want.y, tol) << what;
}

// Offsets are built from the car's own forward and right vectors, so the same map positions are
// expected at each heading. The blip behind and to the left is 3 back and 4 left, giving (-40,
// -30), which is 50 from the centre and so not pulled in.
TEST_F(HudMinimap, TheHeadingPointsUpAndTheRightSideRightWhateverTheHeading) {
    Start();
    Transform& car = a.Player()->transform();
    for (const float yaw : {0.f, 37.f, 90.f, 180.f, 251.f}) {
        // The car stands away from the origin, so a map that forgot to subtract the player's
        // position would fail even at heading 0.
        car.SetPositionAndRotation({3.f, 0.f, -7.f}, glm::angleAxis(glm::radians(yaw), glm::vec3(0.f, 1.f, 0.f)));
        const glm::vec3 p = car.position(), f = car.forward(), r = car.right();
        // Blips from earlier headings stay registered; each pass checks only the four it has just
        // added.
        Blip* ahead = Register(Opponent(p + 10.f * f));
        Blip* farAhead = Register(Opponent(p + 20.f * f));
        Blip* right = Register(Opponent(p + 5.f * r + glm::vec3(0.f, 2.f, 0.f)));  // height does not count
        Blip* behindLeft = Register(Opponent(p - 3.f * f - 4.f * r));
        engine->RunFrames(1);
        const std::string at = "heading " + std::to_string(yaw);
        ExpectNear(At(ahead), {0.f, 100.f}, 1e-3f, "10 ahead, on the rim, " + at);
        ExpectNear(At(farAhead), {0.f, 100.f}, 1e-3f, "20 ahead, held on the rim, " + at);
        ExpectNear(At(right), {50.f, 0.f}, 1e-3f, "5 right, " + at);
        ExpectNear(At(behindLeft), {-40.f, -30.f}, 1e-3f, "inside the rim, " + at);
        EXPECT_EQ(ahead->transform().localScale(), glm::vec3(10.f, 10.f, 1.f)) << "scaled by the zoom";
    }
}

TEST_F(HudMinimap, PointsOutsideTheRimArePulledIn) {
    const struct {
        glm::vec2 in, out;
    } cases[] = {
        {{30.f, -40.f}, {30.f, -40.f}},       // inside: unchanged
        {{0.f, 250.f}, {0.f, 100.f}},         // straight out: onto the rim
        {{-300.f, -400.f}, {-60.f, -80.f}},   // same signs: onto the rim
        {{200.f, -200.f}, {94.2809f, -70.7107f}},  // opposite signs: a little outside
    };
    // MoveInside is static, so no arena is started. For (-300, -400) the length is 500, and
    // scaling by 100 / 500 gives (-60, -80).
    for (const auto& c : cases) ExpectNear(Minimap::MoveInside(c.in), c.out, 1e-3f, "");
}

TEST_F(HudMinimap, BlipsTakeTheirKindsLookAndGrowIn) {
    Start();
    const struct {
        BlipType type;
        Color color;
        const char* sprite;  // null: the template's
        glm::vec2 size;
        float grow;
    } cases[] = {
        {BlipType::Player, Color::Blue(), nullptr, {15.f, 15.f}, 0.5f},
        {BlipType::Enemy, Color::Red(), nullptr, {15.f, 15.f}, 0.5f},
        {BlipType::Meteorite, Color::White(), "BlipMeteor", {20.f, 20.f}, 0.2f},
        {BlipType::MeteoriteTarget, Color::Red(), "BlipMeteorTarget", {15.f, 15.f}, 0.2f},
    };
    // Read from the prefab rather than written out, so a new picture in the template does not
    // break the kinds that keep it.
    const std::string templatePicture = a.minimap->BlipPrefab->GetComponent<Image>()->sprite;
    for (const auto& c : cases) {
        Blip* b = Register(Opponent({1.f, 0.f, 1.f}), c.type);
        const std::string what = "kind " + std::to_string(static_cast<int>(c.type));
        EXPECT_EQ(b->activeBlipType, c.type);
        EXPECT_EQ(b->Target.get(), a.minimap->blips.back().target.get());
        EXPECT_EQ(b->transform().parent(), &a.minimap->transform()) << "under the map";
        EXPECT_EQ(b->blipImage->color, c.color) << what;
        EXPECT_EQ(b->blipImage->sprite, c.sprite ? c.sprite : templatePicture) << what;
        // Checked before any frame has run, while the growth has not yet begun.
        EXPECT_EQ(Size(b), glm::vec2(0.f)) << "starts from nothing, " << what;
        const float t0 = Time::time();
        // Half-way through, the size must lie strictly between nothing and full, which rules out a
        // blip that jumps to its size. A meteorite is sampled at 0.1 s and must be at 20 by 0.2 s
        // plus one frame.
        RunToGame(t0, c.grow * 0.5f);
        EXPECT_GT(Size(b).x, 0.f) << what;
        EXPECT_LT(Size(b).x, c.size.x) << what;
        RunToGame(t0, c.grow + kFrame);
        ExpectNear(Size(b), c.size, 1e-3f, what);
    }
    EXPECT_EQ(a.minimap->blips.size(), 4u);
}

TEST_F(HudMinimap, BeforeThePlayersVehicleExistsBlipsStayWhereTheyWereMade) {
    Start(PlayerKind::None);
    Blip* b = Register(Opponent({50.f, 0.f, 50.f}));
    const glm::vec2 made = At(b);
    const glm::vec3 scale = b->transform().localScale();
    engine->RunFrames(5);
    EXPECT_EQ(At(b), made);
    EXPECT_EQ(b->transform().localScale(), scale);
    // With no vehicle there is no centre to measure from, and the conversion answers zero instead
    // of failing.
    EXPECT_EQ(a.minimap->TransformPosition({50.f, 0.f, 50.f}), glm::vec2(0.f));
}

// Follows one blip along its timeline: grey by about half a second, full size through the 10 s
// delay, shrinking at 10.9 s, and gone from both the list and the scene by 11.15 s.
TEST_F(HudMinimap, ADyingBlipGreysAtOnceAndGoesElevenSecondsLater) {
    Start();
    GameObject* bot = Opponent({0.f, 0.f, 5.f});
    Blip* b = Register(bot);
    // An enemy blip takes 0.5 s to grow, so this lets it reach 15 by 15 before it is told to die.
    engine->RunFor(0.6f);
    // The Ref turns false once the blip is destroyed, whereas the raw pointer b must not be read
    // after the last wait.
    const Ref<Blip> blip(b);
    const float t0 = Time::time();
    b->DestroyBlip(10.f);
    b->DestroyBlip(10.f);  // a second call changes nothing
    RunToGame(t0, 0.5f + kFrame);
    EXPECT_EQ(b->blipImage->color, Color::Gray());
    RunToGame(t0, 10.45f);
    ExpectNear(Size(b), {15.f, 15.f}, 1e-3f, "waits its delay at full size");
    RunToGame(t0, 10.9f);
    EXPECT_LT(Size(b).x, 15.f) << "shrinking";
    ASSERT_EQ(a.minimap->blips.size(), 1u) << "listed until it has shrunk";
    RunToGame(t0, 11.15f);
    EXPECT_TRUE(a.minimap->blips.empty());
    EXPECT_FALSE(blip) << "its object is gone";
    EXPECT_TRUE(bot->activeSelf()) << "the tracked object is not the minimap's to remove";
}

TEST_F(HudMinimap, ABlipWhoseEntryIsDroppedShrinksAway) {
    Start();
    Blip* b = Register(Opponent({0.f, 0.f, 5.f}));
    engine->RunFor(0.6f);
    const Ref<Blip> blip(b);
    a.minimap->blips.clear();  // what a caller that only drops the entry leaves behind
    engine->RunFrames(1);
    // The blip finds out by itself, within one frame, that the map no longer lists it. It has no
    // long delay to sit out here, so 1.2 s is enough for it to vanish.
    EXPECT_TRUE(b->isDying());
    engine->RunFor(1.2f);
    EXPECT_FALSE(blip);
}

TEST_F(HudMinimap, TheExtraTargetBlipComesASecondAfterTheStart) {
    GameObject* flag = CreateGameObject("Flag");
    flag->transform().SetPosition({0.f, 0.f, 4.f});
    Start();
    // The minimap of the template has no extra target; give a fresh one under the HUD.
    GameObject* mapObject = Instantiate(a.minimap->gameObject(), &a.hud->transform());
    // The copy is switched off while its fields are filled in, so that it starts with the target
    // already set. The waits of 0.9 s and then 0.2 s are counted from switching it on again and
    // bracket the one-second mark.
    mapObject->SetActive(false);
    auto* map = mapObject->GetComponent<Minimap>();
    map->useTarget = true;
    map->target = Ref<GameObject>(flag);
    map->ZoomLevel = 10.f;
    mapObject->SetActive(true);
    engine->RunFor(0.9f);
    EXPECT_EQ(map->GetComponentInChildren<Blip>(), nullptr);
    engine->RunFor(0.2f);
    Blip* extra = map->GetComponentInChildren<Blip>();
    ASSERT_NE(extra, nullptr);
    EXPECT_TRUE(map->blips.empty()) << "not a registered blip";
    // One more frame lets the map place the new blip; the flag is 4 ahead, so at zoom 10 it
    // belongs at (0, 40).
    engine->RunFrames(1);
    ExpectNear(At(extra), {0.f, 40.f}, 1e-3f, "placed like the others");
}

}  // namespace
}  // namespace cy::hudtest
