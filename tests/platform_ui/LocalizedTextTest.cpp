/*
 * Checks that a label's text follows the current language for as long as the label is shown. The
 * fixture writes a small English and a small German term table into a temporary folder and loads
 * them into the shared Localization object. The tests then build labels, switch the language and
 * read the Text beside each LocalizedText. Localization outlives a single test, so the teardown
 * puts back English and the default tables before the folder is deleted.
 */
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include <gtest/gtest.h>

#include "UiFixture.h"
#include "platform/services/Localization.h"
#include "platform/ui/LocalizedText.h"

using namespace cy;

namespace {

struct LocalizedLabel : cytest::UiFixture {
    std::filesystem::path dir;
    void SetUp() override {
        UiFixture::SetUp();
        // One folder per process and test: CTest may run the tests side by side.
        dir = std::filesystem::temp_directory_path() /
              ("crashyard_ui_terms_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The folder has to exist before the two writes below, because an ofstream does not create
        // directories and would fail without a word.
        std::filesystem::create_directories(dir);
        // Both tables hold the same keys with different texts, so a switch shows up in the label.
        // Each stream is a temporary that closes at the end of its statement, which puts the
        // contents on disk before LoadFrom reads them.
        std::ofstream(dir / "English.json") << R"({"READY": "Ready", "GO!": "Go!"})";
        std::ofstream(dir / "German.json") << R"({"READY": "Achtung", "GO!": "Los!"})";
        ASSERT_TRUE(Localization::Get().LoadFrom(dir.string()));
        ASSERT_TRUE(Localization::Get().SetLanguage("English"));
    }
    void TearDown() override {
        Localization::Get().SetLanguage("English");
        Localization::Get().LoadFrom(Localization::DefaultDirectory());
        std::filesystem::remove_all(dir);
        UiFixture::TearDown();
    }
    // The object is switched off while LocalizedText is added, so the term is already set when the
    // component first becomes active. Text is added first because LocalizedText writes into it.
    // Both returned pointers belong to the object and dangle once it is destroyed.
    static std::pair<Text*, LocalizedText*> MakeLabel(Component& parent, const char* term) {
        GameObject* go = CreateGameObject(term, &parent.transform());
        auto* text = go->AddComponent<Text>();
        go->SetActive(false);
        auto* loc = go->AddComponent<LocalizedText>();
        loc->term = term;
        go->SetActive(true);
        return {text, loc};
    }
};

TEST_F(LocalizedLabel, FollowsTheLanguageWhileShown) {
    Canvas* hud = MakeCanvas("Hud");
    auto [ready, readyLoc] = MakeLabel(*hud, "READY");
    auto [go, goLoc] = MakeLabel(*hud, "GO!");
    EXPECT_EQ(ready->text, "Ready");
    ASSERT_TRUE(Localization::Get().SetLanguage("German"));
    EXPECT_EQ(ready->text, "Achtung");
    EXPECT_EQ(go->text, "Los!");

    // A hidden label is not touched, and catches up when shown again.
    go->gameObject().SetActive(false);
    // The marker matches no table entry, so the check after the switch can tell an untouched label
    // from a refreshed one.
    go->text = "stale";
    Localization::Get().SetLanguage("English");
    EXPECT_EQ(go->text, "stale");
    EXPECT_EQ(ready->text, "Ready");
    go->gameObject().SetActive(true);
    EXPECT_EQ(go->text, "Go!");

    // No frame runs before the check, so the new term has to be looked up inside SetTerm itself.
    readyLoc->SetTerm("GO!");
    EXPECT_EQ(ready->text, "Go!");
    // Gone labels hear nothing more (no call into a destroyed component).
    Destroy(&hud->gameObject());
    // The destroyed objects are gone only after a frame has run. From here on the label pointers
    // must not be read.
    engine.RunFrames(1);
    EXPECT_TRUE(Localization::Get().SetLanguage("German"));
    (void)goLoc;
}

TEST_F(LocalizedLabel, WithoutATextItLogsAndLeavesTheObjectAlone) {
    GameObject* go = CreateGameObject("Orphan");
    go->SetActive(false);
    // The term is set while the object is off, so the complaint about the absent Text comes at
    // activation, inside the capture.
    go->AddComponent<LocalizedText>()->term = "READY";
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    go->SetActive(true);
    Localization::Get().SetLanguage("German");
    // The two streams are joined so that the check does not depend on which one the log writes to.
    const std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("LocalizedText :: 'Orphan' has no Text"), std::string::npos) << out;
    EXPECT_EQ(go->GetComponent<Text>(), nullptr);
}

}  // namespace
