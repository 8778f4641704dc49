/*
 * Checks Localization in two ways. The fixture tests write small good and bad tables into a
 * temporary folder, load them into a local instance and follow lookups, language changes and the
 * messages logged. The last test reads the game's own English and German tables directly as JSON,
 * compares their terms and texts, and finishes with a lookup through the process-wide instance.
 */
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ServicesTestSupport.h"
#include "platform/services/Localization.h"

namespace cy {
namespace {

class LocalizationTest : public testing::Test {
protected:
    void SetUp() override {
        // Each file has a purpose: German lacks MAXED_OUT, Broken is cut off, Mixed holds a number
        // among its texts, and notes.txt has the wrong extension.
        Write("English.json", R"({"READY": "Ready", "GO!": "Go!", "MAXED_OUT": "Maxed out"})");
        Write("German.json", R"({"READY": "Achtung", "GO!": "Los!"})");
        Write("Broken.json", R"({"READY": )");
        Write("Mixed.json", R"({"READY": "Pronto", "COUNT": 3})");
        Write("notes.txt", "not a table");
    }
    // The stream is a temporary that closes at the end of the statement, so the text is complete
    // on disk before LoadFrom reads it.
    void Write(const std::string& name, const std::string& text) { std::ofstream(tmp / name) << text; }

    test::TempDir tmp;
    Localization loc;
};

TEST_F(LocalizationTest, LoadsEveryValidTableAndStartsInEnglish) {
    test::LogCapture log;
    ASSERT_TRUE(loc.LoadFrom(tmp.path().string()));
    EXPECT_EQ(loc.Languages(), (std::vector<std::string>{"English", "German", "Mixed"}));
    EXPECT_EQ(loc.CurrentLanguage(), "English");
    EXPECT_EQ(log.Errors("Broken.json"), 1);
    // One value that is not a string costs a warning, not the table: Mixed is still among the
    // languages above.
    EXPECT_EQ(log.Warnings("COUNT"), 1);
    EXPECT_EQ(loc.Translate("READY"), "Ready");
    EXPECT_EQ(loc.Translate("MAXED_OUT"), "Maxed out");
    // The broken file is content: it is reported but never moved.
    EXPECT_TRUE(std::filesystem::exists(tmp / "Broken.json"));
}

TEST_F(LocalizationTest, AMissingTermComesBackAsItselfWithOneWarning) {
    ASSERT_TRUE(loc.LoadFrom(tmp.path().string()));
    ASSERT_TRUE(loc.SetLanguage("German"));
    // Capturing starts after loading, so the warnings and errors from the deliberately bad files
    // stay out of the count.
    test::LogCapture log;
    // English does have this term, so getting the key back shows that there is no fallback to
    // another language.
    EXPECT_EQ(loc.Translate("MAXED_OUT"), "MAXED_OUT");
    EXPECT_EQ(loc.Translate("MAXED_OUT"), "MAXED_OUT");
    EXPECT_EQ(loc.Translate(""), "");
    EXPECT_EQ(log.Warnings("MAXED_OUT"), 1);
}

TEST_F(LocalizationTest, LanguageChangesReachSubscribersAndUnknownNamesChangeNothing) {
    ASSERT_TRUE(loc.LoadFrom(tmp.path().string()));
    std::vector<std::string> heard;
    const int id = loc.Subscribe([&](const std::string& language) { heard.push_back(language); });
    int selfRemoving = 0;
    // Declared ahead of the lambda and captured by reference, because the id is known only once
    // Subscribe has returned. The callback then unsubscribes during its own notification, so the
    // subscriber list has to cope with changing while it is being called.
    int selfId = 0;
    selfId = loc.Subscribe([&](const std::string&) {
        ++selfRemoving;
        loc.Unsubscribe(selfId);
    });

    EXPECT_TRUE(loc.SetLanguage("German"));
    EXPECT_EQ(loc.Translate("GO!"), "Los!");
    EXPECT_TRUE(loc.SetLanguage("German"));  // no change, no notification

    test::LogCapture log;
    EXPECT_FALSE(loc.SetLanguage("Klingon"));
    // Broken.json exists but failed to parse, so its name is as unknown as one without a file.
    EXPECT_FALSE(loc.SetLanguage("Broken"));
    EXPECT_EQ(log.Errors("Klingon"), 1);
    EXPECT_EQ(loc.CurrentLanguage(), "German");

    EXPECT_TRUE(loc.SetLanguage("English"));
    loc.Unsubscribe(id);
    EXPECT_TRUE(loc.SetLanguage("German"));
    // The last switch to German came after Unsubscribe and is not heard. The other callback
    // removed itself at the first change, hence its count of 1.
    EXPECT_EQ(heard, (std::vector<std::string>{"German", "English"}));
    EXPECT_EQ(selfRemoving, 1);
}

TEST_F(LocalizationTest, AFolderWithoutTablesKeepsWhatWasLoaded) {
    ASSERT_TRUE(loc.LoadFrom(tmp.path().string()));
    ASSERT_TRUE(loc.SetLanguage("German"));
    test::TempDir empty;
    test::LogCapture log;
    // A failed load must leave both the tables and the chosen language in place. An empty folder
    // and a missing one log one error each.
    EXPECT_FALSE(loc.LoadFrom(empty.path().string()));
    EXPECT_FALSE(loc.LoadFrom(empty / "missing"));
    EXPECT_EQ(log.Errors(), 2);
    EXPECT_EQ(loc.CurrentLanguage(), "German");
    EXPECT_EQ(loc.Translate("READY"), "Achtung");
}

// The game's own tables: both languages cover the same terms, every display term the game
// shows is there, and each text is a real display text.
TEST(TermTables, EnglishAndGermanCoverEveryDisplayTerm) {
    auto load = [](const std::string& name) {
        std::ifstream in(Localization::DefaultDirectory() + "/" + name + ".json");
        // With exceptions turned off, a missing or malformed file gives a discarded value, which
        // the is_object checks below report as a plain test failure.
        return nlohmann::json::parse(in, nullptr, false);
    };
    const auto english = load("English");
    const auto german = load("German");
    ASSERT_TRUE(english.is_object());
    ASSERT_TRUE(german.is_object());

    // Sets make the comparison independent of the order of terms in the files, and a mismatch
    // prints both lists.
    std::set<std::string> englishTerms, germanTerms;
    for (const auto& [term, text] : english.items()) {
        ASSERT_TRUE(text.is_string()) << term;
        EXPECT_FALSE(text.get<std::string>().empty()) << term;
        englishTerms.insert(term);
    }
    for (const auto& [term, text] : german.items()) {
        ASSERT_TRUE(text.is_string()) << term;
        EXPECT_FALSE(text.get<std::string>().empty()) << term;
        germanTerms.insert(term);
    }
    EXPECT_EQ(englishTerms, germanTerms);

    const char* required[] = {
        "READY", "STEADY", "GO!", "TEST DRIVE", "NEW TARGET!", "TARGET DESTROYED!", "REPAIRING", "BOOST",
        "NEW ACHIEVEMENT", "UNLOCKED!", "MAXED_OUT", "TOP_SPEED", "ACCELERATION", "DURABILITY",
        "TURRET_SPEED", "BULLET_DAMAGE", "RELOAD_SPEED", "SUGGEST", "SUGGEST_CAR", "OWNED", "APPLIED",
        "FRONT_BUMPER", "REAR_BUMPER", "HOOD AIR INTAKE", "HOOD_AIR_INTAKE", "SPOILER", "ROOF AIR INTAKE",
        "ROOF_AIR_INTAKE", "TIRES", "VEHICLE_BODY",
    };
    for (const char* term : required) EXPECT_TRUE(englishTerms.contains(term)) << term;

    // English texts are written for players, not copies of the term keys.
    EXPECT_EQ(english["MAXED_OUT"], "MAXED OUT");
    for (const auto& [term, text] : english.items()) {
        EXPECT_EQ(text.get<std::string>().find('_'), std::string::npos) << term << ": " << text;
    }
    int sameInGerman = 0;
    // Each comparison adds 0 or 1. Some words may rightly be equal in both languages, so a share
    // below one fifth is allowed: with 30 terms the limit is 6, and at most 5 may match.
    for (const auto& term : englishTerms) sameInGerman += english[term] == german[term];
    EXPECT_LT(sameInGerman, static_cast<int>(englishTerms.size()) / 5) << "German looks untranslated";

    // And the process-wide instance finds them on its own.
    EXPECT_EQ(Localization::Get().Translate("MAXED_OUT"), "MAXED OUT");
}

}  // namespace
}  // namespace cy
