// Sound as data: clip lengths, what a source reports as playing, one-shots, sounds at a
// point that clean up after themselves, and the event records for the mixer.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "platform/audio/Audio.h"
#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Content.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Time.h"
#include "platform/core/Transform.h"

namespace cy {
namespace {

namespace fs = std::filesystem;

// A PCM WAVE file of `seconds` of silence.
void WriteWav(const fs::path& file, float seconds, int rate = 22050, int channels = 2) {
    // Samples are 16 bits wide, so a frame takes two bytes for each channel: 4 bytes in stereo.
    const std::uint32_t bytesPerFrame = 2u * static_cast<std::uint32_t>(channels);
    // The cast cuts the length to whole frames before they are turned into bytes, so the data
    // chunk cannot end in the middle of a frame. 1.5 s at 22050 Hz gives 33075 frames, which in
    // stereo is 132300 bytes.
    const auto dataBytes = static_cast<std::uint32_t>(seconds * static_cast<float>(rate)) * bytesPerFrame;
    std::ofstream out(file, std::ios::binary);
    auto u32 = [&out](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&out](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    // The RIFF size counts what follows its own field: 4 bytes for the WAVE tag, 24 for the fmt
    // chunk and 8 for the data header make 36, and the LIST chunk adds 12. Another chunk in this
    // header means another term here.
    u32(36 + 12 + dataBytes);
    out.write("WAVE", 4);
    out.write("LIST", 4);  // a chunk the reader must skip
    u32(4);
    out.write("INFO", 4);
    out.write("fmt ", 4);
    u32(16);
    u16(1);
    u16(static_cast<std::uint16_t>(channels));
    u32(static_cast<std::uint32_t>(rate));
    u32(static_cast<std::uint32_t>(rate) * bytesPerFrame);
    u16(static_cast<std::uint16_t>(bytesPerFrame));
    u16(16);
    out.write("data", 4);
    u32(dataBytes);
    out << std::string(dataBytes, '\0');
}

// The engine is a member, so it exists before SetUp runs and is destroyed after TearDown. Clips
// and content root are static and outlive a test, so both are set up and put back around each one.
struct AudioTest : ::testing::Test {
    Engine engine;
    fs::path root;

    void SetUp() override {
        // The test's name is part of the path, so two tests of this suite running side by side do
        // not delete each other's files.
        root = fs::temp_directory_path() / ("cy_audio_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that broke off may have left its folder behind, and an old clip file there could
        // be found by name.
        fs::remove_all(root);
        fs::create_directories(root / "sounds");
        SetContentRoot(root.string());
        AudioClips::Clear();
        // Two clips registered by hand, with lengths that are easy to tell apart: 1 s and 0.5 s.
        // The timing tests below rest on these numbers and need no sound files.
        AudioClips::Register({"Horn", 1.f, 44100, 1, "", nullptr});
        AudioClips::Register({"Crash", 0.5f, 44100, 1, "", nullptr});
    }
    void TearDown() override {
        SetContentRoot(CRASHYARD_CONTENT_DIR);
        AudioClips::Clear();
        fs::remove_all(root);
    }
    // The object is switched off while the component is added and filled in, so the source first
    // becomes active with its final settings. With playOnAwake off, switching it on starts nothing
    // and the test decides when Play happens.
    static AudioSource* Source(const char* name, const char* clip, bool loop = false) {
        GameObject* go = CreateGameObject(name);
        go->SetActive(false);
        auto* s = go->AddComponent<AudioSource>();
        s->clip = clip;
        s->loop = loop;
        s->playOnAwake = false;
        go->SetActive(true);
        return s;
    }
    // Taking the events also empties the queue, so a second call in the same test returns just
    // what was recorded since the first.
    std::vector<AudioEvent> Drain() {
        std::vector<AudioEvent> out;
        Audio::Events().Drain(out);
        return out;
    }
};

TEST_F(AudioTest, ClipsComeFromWavHeadersAndTheClipTable) {
    WriteWav(root / "sounds" / "Boost.wav", 1.5f);
    // The unnamed stream is closed at the end of this statement, so the whole table is on disk
    // before Find looks for it.
    std::ofstream(root / "sounds" / "clips.json") << R"({"clips": [{"name": "Engine", "length": 2.25, "path": "sounds/engine.ogg"}]})";
    const AudioClip* boost = AudioClips::Find("Boost");
    ASSERT_NE(boost, nullptr);
    EXPECT_NEAR(boost->length, 1.5f, 1e-4f);
    EXPECT_EQ(boost->frequency, 22050);
    EXPECT_EQ(boost->channels, 2);
    EXPECT_EQ(boost->path, "sounds/Boost.wav");
    const AudioClip* engineClip = AudioClips::Find("Engine");
    ASSERT_NE(engineClip, nullptr);
    EXPECT_FLOAT_EQ(engineClip->length, 2.25f);
    EXPECT_EQ(AudioClips::Find("Boost"), boost) << "found once, then kept";

    std::ofstream(root / "sounds" / "Broken.wav") << "not a wave file";
    testing::internal::CaptureStdout();
    // Both streams are captured and joined, so the check does not depend on which of them the log
    // writes to.
    testing::internal::CaptureStderr();
    EXPECT_EQ(AudioClips::Find("Broken"), nullptr);
    EXPECT_EQ(AudioClips::Find("Nothing"), nullptr);
    EXPECT_EQ(AudioClips::Find("Nothing"), nullptr);
    const std::string log = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("RIFF/WAVE"), std::string::npos) << log;
    // The first and the last place of the word are the same place, so the second failed lookup
    // added no second message.
    EXPECT_EQ(log.find("Nothing"), log.rfind("Nothing")) << "a missing clip is logged once: " << log;
}

TEST_F(AudioTest, ASourcePlaysForItsClipsLengthOnGameTime) {
    AudioSource* s = Source("Car", "Horn");
    s->Play();
    EXPECT_TRUE(s->isPlaying());
    engine.RunFor(0.9f);
    EXPECT_TRUE(s->isPlaying());
    EXPECT_NEAR(s->time(), 0.9f, 0.02f);
    // 0.9 s and 0.15 s make 1.05 s, just past the end of the clip.
    engine.RunFor(0.15f);
    EXPECT_FALSE(s->isPlaying()) << "a 1 s clip is over after 1 s";

    // At pitch 2 the 1 s clip lasts 0.5 s, so 0.55 s is enough to see it end.
    s->pitch = 2.f;
    s->Play();
    engine.RunFor(0.55f);
    EXPECT_FALSE(s->isPlaying()) << "twice the pitch, half the time";

    s->pitch = 1.f;
    s->Play();
    // At half speed 0.6 game seconds take 1.2 real ones. A source that counted real time would be
    // finished by then, so the checks below tell the two clocks apart.
    Time::SetTimeScale(0.5f);
    engine.RunFor(0.6f);  // game seconds
    EXPECT_TRUE(s->isPlaying());
    EXPECT_NEAR(s->time(), 0.6f, 0.02f) << "a source keeps game time";
    Time::SetTimeScale(1.f);

    AudioSource* looped = Source("Engine", "Horn", true);
    looped->Play();
    // Three full rounds of the 1 s clip and 0.3 s of the fourth: time() gives the place within the
    // clip, not the total.
    engine.RunFor(3.3f);
    EXPECT_TRUE(looped->isPlaying());
    EXPECT_NEAR(looped->time(), 0.3f, 0.03f);
    looped->Stop();
    EXPECT_FALSE(looped->isPlaying());
}

TEST_F(AudioTest, RealTimeSourcesIgnoreThePause) {
    AudioSource* menu = Source("Menu", "Horn");
    menu->ignoreTimeScale = true;
    Time::SetTimeScale(0.001f);
    menu->Play();
    // Counted in frames because a second of game time would take 1000 real seconds at this scale.
    // The 70 frames must add up to more than one real second, while game time hardly moves.
    engine.RunFrames(70);
    EXPECT_FALSE(menu->isPlaying()) << "over after a second of real time, paused game or not";
    Time::SetTimeScale(1.f);
}

TEST_F(AudioTest, OneShotsOverlapAndStopEndsThem) {
    AudioSource* s = Source("Global2D", "");
    s->PlayOneShot(AudioClipRef("Horn"));
    s->PlayOneShot(AudioClipRef("Crash"), 0.5f);
    EXPECT_EQ(s->activeOneShotCount(), 2) << "two sounds in one frame both play";
    EXPECT_TRUE(s->isPlaying());
    // The 0.5 s Crash is over and the 1 s Horn is still sounding; the next step brings the total
    // to 1.1 s and ends that too.
    engine.RunFor(0.6f);
    EXPECT_EQ(s->activeOneShotCount(), 1);
    engine.RunFor(0.5f);
    EXPECT_FALSE(s->isPlaying());

    const auto events = Drain();
    // Exactly two events, in the order of the calls: a one-shot that runs out by itself records
    // nothing.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, AudioEventKind::OneShot);
    EXPECT_EQ(events[0].clip->name, "Horn");
    EXPECT_EQ(events[1].clip->name, "Crash");
    EXPECT_FLOAT_EQ(events[1].volume, 0.5f);
    EXPECT_EQ(events[1].source.get(), s);

    s->PlayOneShot(AudioClipRef("Horn"));
    s->Stop();
    EXPECT_EQ(s->activeOneShotCount(), 0);
    EXPECT_EQ(Drain().back().kind, AudioEventKind::Stop);
}

TEST_F(AudioTest, PlayClipAtPointLeavesNothingBehind) {
    const std::size_t before = engine.liveObjectCount();
    // The Ref turns false once the object is destroyed, which is what the test waits for. A plain
    // pointer would be left dangling by then.
    Ref<GameObject> go(Audio::PlayClipAtPoint(AudioClipRef("Crash"), {4, 0, 2}, 0.7f));
    ASSERT_TRUE(go);
    EXPECT_EQ(go->name, "One shot audio");
    auto* src = go->GetComponent<AudioSource>();
    EXPECT_TRUE(src->isPlaying());
    EXPECT_FLOAT_EQ(src->spatialBlend, 1.f);
    const auto events = Drain();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, AudioEventKind::Play);
    EXPECT_EQ(events[0].position, glm::vec3(4, 0, 2));
    EXPECT_FLOAT_EQ(events[0].volume, 0.7f);
    engine.RunFor(0.4f);
    EXPECT_TRUE(go);
    // 0.55 s in all, past the 0.5 s of Crash. The object count then has to be back where it began.
    engine.RunFor(0.15f);
    EXPECT_FALSE(go) << "removed when the clip is over";
    EXPECT_EQ(engine.liveObjectCount(), before);

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // An unknown clip gives null and creates no object. The captured output is thrown away, which
    // keeps an expected message out of the test's own log.
    EXPECT_EQ(Audio::PlayClipAtPoint(AudioClipRef("Missing"), {0, 0, 0}), nullptr);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(engine.liveObjectCount(), before);
}

TEST_F(AudioTest, ContentSourcesPlayOnAwakeAndStopWhenSwitchedOff) {
    std::string err;
    GameObject* barrel = BuildObject(Json::parse(R"({"name": "Barrel", "components": [
        {"type": "AudioSource", "clip": "Horn", "volume": 0.25, "loop": true, "spatialBlend": 1}]})"),
                                     "test", nullptr, &err);
    ASSERT_NE(barrel, nullptr) << err;
    auto* s = barrel->GetComponent<AudioSource>();
    // Nobody called Play: the content leaves playOnAwake out, so its default has started the sound
    // while the object was built.
    EXPECT_TRUE(s->isPlaying());
    // A looping sound has no end of its own, so switching the object off has to stop it and tell
    // the mixer.
    barrel->SetActive(false);
    EXPECT_FALSE(s->isPlaying());
    const auto events = Drain();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, AudioEventKind::Play);
    EXPECT_TRUE(events[0].loop);
    EXPECT_FLOAT_EQ(events[0].volume, 0.25f);
    EXPECT_EQ(events[1].kind, AudioEventKind::Stop);

    // A copy of the template has the same settings.
    barrel->SetActive(true);
    auto* copy = Instantiate(*barrel)->GetComponent<AudioSource>();
    EXPECT_EQ(copy->clip.name, "Horn");
    EXPECT_TRUE(copy->loop);
}

TEST_F(AudioTest, TheEventQueueKeepsTheNewestWhenNobodyDrains) {
    // Room for four and six pushed, with ids 0 to 5: the two oldest, 0 and 1, make way and are
    // counted as dropped. Ids 2 to 5 come out oldest first.
    AudioEventQueue q(4);
    for (int i = 0; i < 6; ++i) {
        AudioEvent e;
        e.sourceId = static_cast<std::uint64_t>(i);
        q.Push(e);
    }
    EXPECT_EQ(q.size(), 4u);
    EXPECT_EQ(q.dropped(), 2u);
    std::vector<AudioEvent> out;
    q.Drain(out);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out.front().sourceId, 2u);
    EXPECT_EQ(out.back().sourceId, 5u);
    EXPECT_EQ(q.size(), 0u);
}

TEST_F(AudioTest, TheListenerIsTheFirstActiveOne) {
    EXPECT_EQ(AudioListener::Current(), nullptr);
    auto* a = CreateGameObject("CamA")->AddComponent<AudioListener>();
    auto* b = CreateGameObject("CamB")->AddComponent<AudioListener>();
    EXPECT_EQ(AudioListener::Current(), a);
    // Switching off the first listener hands the role to the next active one; neither component
    // has to be told.
    a->gameObject().SetActive(false);
    EXPECT_EQ(AudioListener::Current(), b);
}

}  // namespace
}  // namespace cy
