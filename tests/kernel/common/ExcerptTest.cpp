/*
 * Passes each row's text through Excerpt and compares the whole result, which fixes both the bytes
 * that are escaped and the place of the cut.
 */
#include "kernel/common/Excerpt.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

using namespace bl;

namespace {

struct ExcerptCase {
    const char* name;
    std::string text;
    std::string shown;
    friend void PrintTo(const ExcerptCase& c, std::ostream* out) { *out << c.name; }
};

class ExcerptTest : public ::testing::TestWithParam<ExcerptCase> {};

TEST_P(ExcerptTest, ShowsWhatATerminalCanPrint) {
    EXPECT_EQ(Excerpt(GetParam().text), GetParam().shown);
}

const std::string k80(80, 'a');
// 79 letters and a character past U+FFFF: the character would be units 80 and 81.
const std::string k79AndEmoji = std::string(79, 'a') + "\U0001F600" + "b";

// A line feed stays as it is, while tab, escape and delete become \x and two hex digits. The C1
// control is valid UTF-8 in two bytes but is shown as the one code 9b. Eighty characters pass
// whole, and the 81st is replaced by an ellipsis. The umlaut text is split before its last e
// because a hex escape would take that letter in as a further digit.
INSTANTIATE_TEST_SUITE_P(
    Texts, ExcerptTest,
    ::testing::Values(
        ExcerptCase{"PlainTextAsItIs", "scroll 0.05 12", "scroll 0.05 12"},
        ExcerptCase{"UmlautsKept",
                    "Gr\xc3\xbc\xc3\x9f"
                    "e",
                    "Gr\xc3\xbc\xc3\x9f"
                    "e"},
        ExcerptCase{"EscapeAndControlsShownAsBytes", "a\x1b[2Jb\tc\nd\x7f",
                    "a\\x1b[2Jb\\x09c\nd\\x7f"},
        ExcerptCase{"BytesThatAreNoUtf8ShownAsBytes", "caf\xe9 \xc0\xaf", "caf\\xe9 \\xc0\\xaf"},
        ExcerptCase{"C1ControlsShownAsBytes", "x\xc2\x9by", "x\\x9by"},
        ExcerptCase{"EightyCharactersWhole", k80, k80},
        ExcerptCase{"EightyOneCut", k80 + "b", k80 + "\u2026"},
        ExcerptCase{"ACharacterPastFFFFNeverSplit", k79AndEmoji, std::string(79, 'a') + "\u2026"},
        ExcerptCase{"AHugeLineReadOnlyAtItsStart", std::string(10'000'000, 'z'),
                    std::string(80, 'z') + "\u2026"}),
    [](const ::testing::TestParamInfo<ExcerptCase>& row) { return std::string(row.param.name); });

}  // namespace
