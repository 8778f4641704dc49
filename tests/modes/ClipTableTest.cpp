// The clip table (sounds/clips.json) is the one list of the game's sounds: a headless match
// finds every clip it plays there, and a broken table says so in one line without taking
// the good entries down with it.

#include <fstream>

#include "ModesTestSupport.h"
#include "platform/audio/AudioClip.h"

namespace cy::modestest {
namespace {

// Checks the clip table from two sides: a headless match plays with the game's own content, and
// small tables written to a temporary folder show how loading treats bad or absent data. The
// content root and the loaded clips are shared by the whole process, so the tests clear the clips
// before they rely on a fresh load, and the folder tests put the root back afterwards. The order
// is to write the file, load the table, then look clips up by name.
class HeadlessSounds : public ArenaTest {};

TEST_F(HeadlessSounds, AMatchFindsEveryClipItPlaysInTheGamesTable) {
    // Drops clips an earlier test may have loaded, so the table is read again during this match
    // and complaints about it land in this test's log.
    AudioClips::Clear();
    HeadlessMatchOptions options;
    options.matchSeconds = 20.f;
    HeadlessMatchSummary summary;
    HeadlessMatchError error;
    ASSERT_TRUE(RunHeadlessMatch(*engine, options, summary, error)) << error.message;
    EXPECT_NE(summary.result, "unfinished");
    EXPECT_EQ(log.Count("without a clip"), 0);
    EXPECT_EQ(log.Count("no clip named"), 0);
    EXPECT_EQ(log.Count("AudioClip ::"), 0) << "the game's table reads cleanly";

    const std::vector<AudioClip>& table = AudioClips::TableEntries();
    EXPECT_EQ(table.size(), 15u);
    for (const AudioClip& clip : table) {
        SCOPED_TRACE(clip.name);
        EXPECT_GT(clip.length, 0.f);
        // Works both ways: "Engine" has to loop, and an entry with another name fails if it does.
        EXPECT_EQ(clip.loop, clip.name == "Engine") << "only the engine hum repeats";
        EXPECT_EQ(AudioClips::Find(clip.name)->length, clip.length);
    }
}

// Runs without an engine, on a content folder that starts with nothing but an empty "sounds"
// directory. Clearing in both SetUp and TearDown keeps clips from one content root out of tests
// that use another.
class ClipTableTest : public ::testing::Test {
protected:
    TempDir dir;
    LogCapture log;

    void SetUp() override {
        std::filesystem::create_directories(dir.path() / "sounds");
        SetContentRoot(dir.path().string());
        AudioClips::Clear();
    }
    void TearDown() override {
        SetContentRoot(CRASHYARD_CONTENT_DIR);
        AudioClips::Clear();
    }
    // The stream is a temporary, so the file is flushed and closed when the statement ends and a
    // load right after it sees the whole text. Opening it also truncates, so each call replaces
    // the previous table.
    void WriteTable(const std::string& text) const { std::ofstream(dir.path() / "sounds" / "clips.json") << text; }
};

TEST_F(ClipTableTest, AnUnusableTableLogsOneLineAndIsNotReplacedByTheGamesOwn) {
    struct Case {
        const char* what;
        const char* text;
        const char* logged;
    };
    const Case cases[] = {
        {"not JSON", R"({"clips": [)", "is not JSON"},
        {"no list", R"({"sounds": []})", R"(needs a "clips" list)"},
        {"a list of the wrong kind", R"({"clips": {"Boost": 1.5}})", R"(needs a "clips" list)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A table is read once per folder; without this the second case would get the first case's
        // outcome and never read its own text.
        AudioClips::Clear();
        WriteTable(c.text);
        // The log keeps growing over the cases, so each one compares the counts before and after
        // itself.
        const int before = log.Errors("AudioClip ::"), beforeReason = log.Errors(c.logged);
        EXPECT_FALSE(AudioClips::LoadTable());
        EXPECT_EQ(AudioClips::Find("Boost"), nullptr) << "a broken table is the folder's own: no silent stand-in";
        EXPECT_EQ(AudioClips::Find("Engine"), nullptr);
        EXPECT_EQ(log.Errors("AudioClip ::") - before, 1);
        EXPECT_EQ(log.Errors(c.logged) - beforeReason, 1);
    }
}

TEST_F(ClipTableTest, BadEntriesAreSkippedInOneLineAndTheRestPlay) {
    WriteTable(R"({"clips": [
        {"name": "Boost", "length": 1.5},
        {"name": "Hum", "length": 2.0, "loop": "yes"},
        {"length": 1.0},
        {"name": "Thud"},
        {"name": "Crash", "length": 0.8, "loop": false, "frequency": 22050},
        {"name": "Boost", "length": 9.0},
        {"name": "Recorded", "path": "sounds/recorded.ogg"}
    ]})");
    EXPECT_TRUE(AudioClips::LoadTable());
    // The four are "Hum", the entry without a name, "Thud" and the second "Boost", which leaves
    // three of the seven. Entries are numbered from 1 in the message, and only the first bad one
    // is described.
    EXPECT_EQ(log.Errors("4 of 7 entries skipped (entry 2: 'Hum': \"loop\" must be true or false)"), 1);
    EXPECT_EQ(log.Errors("AudioClip ::"), 1);
    ASSERT_NE(AudioClips::Find("Boost"), nullptr);
    EXPECT_FLOAT_EQ(AudioClips::Find("Boost")->length, 1.5f) << "the first of two entries counts";
    ASSERT_NE(AudioClips::Find("Crash"), nullptr);
    EXPECT_EQ(AudioClips::Find("Crash")->frequency, 22050);
    ASSERT_NE(AudioClips::Find("Recorded"), nullptr) << "a clip with a file of its own needs no length";
    EXPECT_EQ(AudioClips::Find("Hum"), nullptr);
    EXPECT_EQ(AudioClips::Find("Thud"), nullptr) << "a made clip needs a length";
    EXPECT_EQ(AudioClips::TableEntries().size(), 3u);
    EXPECT_TRUE(AudioClips::LoadTable());
    EXPECT_EQ(log.Errors("AudioClip ::"), 1) << "the table is read once per content folder";
}

TEST_F(ClipTableTest, AFolderWithoutATableUsesTheGamesOwnAndASoundFileWinsOverAMadeClip) {
    // A 16-bit mono WAV of 0.25 s at 8000 samples per second.
    const std::uint32_t bytes = 4000;
    std::ofstream wav(dir.path() / "sounds" / "Boost.wav", std::ios::binary);
    auto u32 = [&wav](std::uint32_t v) { wav.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&wav](std::uint16_t v) { wav.write(reinterpret_cast<const char*>(&v), 2); };
    wav.write("RIFF", 4);
    // The RIFF size leaves out its own eight leading bytes: 4 for "WAVE", 24 for the format chunk
    // and 8 for the data chunk's header make 36, plus the samples.
    u32(36 + bytes);
    wav.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(16000);
    u16(2);
    u16(16);
    wav.write("data", 4);
    u32(bytes);
    wav << std::string(bytes, '\0');
    wav.close();

    EXPECT_TRUE(AudioClips::LoadTable());
    EXPECT_EQ(log.Infos("using the game's own clip table"), 1);
    ASSERT_NE(AudioClips::Find("Engine"), nullptr);
    EXPECT_TRUE(AudioClips::Find("Engine")->loop);
    const AudioClip* boost = AudioClips::Find("Boost");
    ASSERT_NE(boost, nullptr);
    // 4000 bytes at 2 bytes a sample are 2000 samples, and 2000 / 8000 is 0.25 s, so the length
    // came from the file and not from the table.
    EXPECT_FLOAT_EQ(boost->length, 0.25f);
    EXPECT_EQ(boost->path, "sounds/Boost.wav");
}

}  // namespace
}  // namespace cy::modestest
