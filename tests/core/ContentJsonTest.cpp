/*
 * Holds ParseContentJson to the general parser's behaviour: both must agree on which texts are
 * discarded, and SameTree compares the results of the accepted ones. The texts come from the real
 * content folders and from a table of awkward cases. The remaining tests parse deeply nested
 * arrays and check the messages LoadSceneContent gives when a scene can't be read.
 */
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/core/Content.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"

using namespace cy;

namespace {

// The general parser's reading, which content text must come out as.
Json Reference(const std::string& text) { return Json::parse(text, nullptr, false, true); }

// Same tree, same value kinds (5 unsigned is not 5 signed nor 5.0) and the same bits of
// every float (0.0 is not -0.0).
::testing::AssertionResult SameTree(const Json& a, const Json& b, const std::string& at = "$") {
    // The branches below look only at the kind of `a` before reading both sides, so the kinds must
    // be known to match first.
    if (a.type() != b.type())
        return ::testing::AssertionFailure() << at << ": kind " << a.type_name() << " vs " << b.type_name()
                                             << " (" << a.dump() << " vs " << b.dump() << ")";
    if (a.is_object()) {
        if (a.size() != b.size()) return ::testing::AssertionFailure() << at << ": member count";
        // Both iterators advance together but only `ia` is tested against an end, so the equal
        // sizes checked above keep `ib` in range. Members are paired by position, which makes a
        // difference in key order a failure too.
        for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
            if (ia.key() != ib.key()) return ::testing::AssertionFailure() << at << ": key " << ia.key() << " vs " << ib.key();
            if (auto r = SameTree(ia.value(), ib.value(), at + "." + ia.key()); !r) return r;
        }
        return ::testing::AssertionSuccess();
    }
    if (a.is_array()) {
        if (a.size() != b.size()) return ::testing::AssertionFailure() << at << ": item count";
        for (std::size_t i = 0; i < a.size(); ++i)
            if (auto r = SameTree(a[i], b[i], at + "[" + std::to_string(i) + "]"); !r) return r;
        return ::testing::AssertionSuccess();
    }
    if (a.is_number_float()) {
        // Compares the bytes because == would accept 0.0 for -0.0.
        const double x = a.get<double>(), y = b.get<double>();
        if (std::memcmp(&x, &y, sizeof x) != 0)
            return ::testing::AssertionFailure() << at << ": " << a.dump() << " vs " << b.dump();
        return ::testing::AssertionSuccess();
    }
    // Strings, booleans, null and integers are left here, and their kinds already match, so plain
    // comparison is exact.
    if (a != b) return ::testing::AssertionFailure() << at << ": " << a.dump() << " vs " << b.dump();
    return ::testing::AssertionSuccess();
}

TEST(ContentJson, EveryContentFileReadsAsTheGeneralParserReadsIt) {
    int files = 0;
    for (const std::string& root : {std::string(CRASHYARD_CONTENT_DIR), std::string(CRASHYARD_TEST_SOURCE_DIR) + "/content"})
        for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
            if (e.path().extension() != ".json") continue;
            std::ifstream in(e.path(), std::ios::binary);
            std::stringstream ss;
            ss << in.rdbuf();
            const Json expected = Reference(ss.str());
            const Json got = ParseContentJson(ss.str());
            // Both parsers rejecting a file counts as agreement. The check does not stop the loop,
            // so one run lists each file that differs.
            EXPECT_EQ(got.is_discarded(), expected.is_discarded()) << e.path();
            if (!expected.is_discarded()) {
                EXPECT_TRUE(SameTree(got, expected)) << e.path();
            }
            ++files;
        }
    // With empty folders the loop would compare nothing and still pass, so at least 11 files must
    // have been read.
    EXPECT_GT(files, 10) << "the content folders were not found";
}

TEST(ContentJson, TextOutsideThePlainFormMatchesTheGeneralParser) {
    const char* cases[] = {
        // numbers: kinds, limits, rounding, signs
        R"([0, 7, -0, -7, 123456789012345678, 1234567890123456789, 18446744073709551615, 18446744073709551616])",
        R"([-9223372036854775807, -9223372036854775808, -9223372036854775809, -123456789012345678])",
        R"([0.1, -0.0, 0.0, 1e5, 1E+5, 2.5e-3, 5e-324, 1.7976931348623157e308, 1e400, -1e400, 0.30000000000000004])",
        R"([3.14159265358979323846264338327950288, 1.00000000000000011102230246251565404, 9007199254740993])",
        // strings: escapes, raw UTF-8, broken UTF-8, control characters
        R"({"a": "tab\there", "b": "\u00e9\ud83d\ude00", "c": "\/\\\"", "d": "é"})",
        "{\"bad\": \"\xff\"}",
        "[\"line\nbreak\"]",
        // comments, repeated keys, whitespace, literals
        "// heading\n{\"a\": 1 /* inline */, \"b\": [true, false, null]}",
        R"({"k": 1, "k": 2, "z": {"k": [], "j": {}}})",
        " \r\n\t[ ]\t",
        // malformed text: both discard it
        "", "   ", "[1,]", "{\"a\" 1}", "{\"a\":}", "01", "1.", ".5", "-", "+1", "1e", "tru", "nul", "[1] x",
        "[\"open", "{\"a\":1,}", "[[[", "}", "\"\\x\"",
    };
    for (const char* text : cases) {
        const Json expected = Reference(text);
        const Json got = ParseContentJson(text);
        // Stops at the first text on which the parsers disagree about validity, since comparing a
        // tree with a discarded value would say nothing useful.
        ASSERT_EQ(got.is_discarded(), expected.is_discarded()) << text;
        if (!expected.is_discarded()) {
            EXPECT_TRUE(SameTree(got, expected)) << text;
        }
    }
}

TEST(ContentJson, DeepNestingIsReadOrRejectedWithoutCrashing) {
    for (int depth : {10, 300, 5000}) {
        // A depth of 3 would give [[[1]]]. All three depths have to be read, as a discarded result
        // fails the test.
        const std::string text = std::string(static_cast<std::size_t>(depth), '[') + "1" +
                                 std::string(static_cast<std::size_t>(depth), ']');
        const Json got = ParseContentJson(text);
        ASSERT_FALSE(got.is_discarded()) << depth;
        const Json* inner = &got;
        // Steps into item 0 once per level and ends at the number. The loop needs no stack per
        // level, whereas SameTree would recurse 5000 deep.
        for (int i = 0; i < depth; ++i) inner = &(*inner)[0];
        EXPECT_EQ(*inner, 1) << depth;
    }
}

TEST(ContentJson, UnreadableContentIsAnErrorNotACrash) {
    Engine engine;
    SetContentRoot(std::string(CRASHYARD_TEST_SOURCE_DIR) + "/content");
    std::string error;
    // A folder where a file is expected opens but reads as no text.
    EXPECT_FALSE(LoadSceneContent(engine.scenes().activeScene(), "scenes", &error));
    EXPECT_NE(error.find("not valid JSON"), std::string::npos) << error;
    // Emptied so that the message searched for below can only come from the second load.
    error.clear();
    EXPECT_FALSE(LoadSceneContent(engine.scenes().activeScene(), "scenes/Missing.json", &error));
    EXPECT_NE(error.find("cannot open file"), std::string::npos) << error;
    // There is no fixture here to restore the root. The EXPECT checks above carry on after a
    // failure, so this line is still reached and later tests find the normal content folder.
    SetContentRoot(CRASHYARD_CONTENT_DIR);
}

}  // namespace
