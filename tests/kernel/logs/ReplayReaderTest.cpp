/*
 * Reads replay scripts from strings in memory, first cut into items by ReplayReader and then into
 * words by SplitWords and Word. The reader moves forward through the text and counts items and
 * lines as it goes, and its error messages use those counts.
 */
#include "kernel/logs/ReplayReader.h"

#include "KernelTestSupport.h"

#include <string>
#include <vector>

using namespace bl;

namespace {

std::vector<std::string> AllItems(ReplayReader& reader) {
    std::vector<std::string> items;
    while (!reader.AtEnd()) {
        items.push_back(reader.ReadItem(""));
    }
    return items;
}

TEST(ReplayReader, ItemsEndAtCommasAndLineEnds) {
    ReplayReader reader("x 1,5\r\n   epsilon 0.1\r\nscroll 1,50 38 612\nend\rlast", "r");
    EXPECT_EQ(AllItems(reader), (std::vector<std::string>{"x 1", "5", "epsilon 0.1", "scroll 1",
                                                          "50 38 612", "end", "last"}));
}

TEST(ReplayReader, AFinalLineEndYieldsNoEmptyItem) {
    ReplayReader reader("a\r\nb\r\n", "r");
    EXPECT_EQ(AllItems(reader), (std::vector<std::string>{"a", "b"}));
    // Reading past the end raises an error that joins the item count so far with the reason the
    // caller passed in.
    EXPECT_RUNTIME_ERROR(reader.ReadItem("its header needs 5 items"), ErrorKind::InputPastEndOfFile,
                         "r ends after 2 items, but its header");
    // An empty line between two others does count as an item, unlike the end of the last line.
    ReplayReader blank("a\r\n\r\nb", "r");
    EXPECT_EQ(AllItems(blank), (std::vector<std::string>{"a", "", "b"}));
}

TEST(ReplayReader, TracksItemAndLineForMessages) {
    ReplayReader reader("a,b\r\nc\r\n", "/lab/r.txt");
    reader.ReadItem("");
    reader.ReadItem("");
    reader.ReadItem("");
    EXPECT_EQ(reader.WhereLastItem(), "replay script /lab/r.txt, item 3 (line 2)");
}

TEST(ReplayReader, AByteOrderMarkIsSkippedAndUtf16Refused) {
    ReplayReader marked("\xEF\xBB\xBFx 1\r\n", "r");
    EXPECT_EQ(AllItems(marked), (std::vector<std::string>{"x 1"}));
    // The explicit length of 4 keeps the trailing zero byte, which a plain literal conversion
    // would drop.
    EXPECT_RUNTIME_ERROR(ReplayReader(std::string("\xFF\xFEx\0", 4), "/lab/u.txt"),
                         ErrorKind::InvalidArgument, "replay script /lab/u.txt is saved as UTF-16");
}

TEST(Words, CutAtEverySingleSpace) {
    EXPECT_EQ(SplitWords("scroll 0.05 38 612"),
              (std::vector<std::string>{"scroll", "0.05", "38", "612"}));
    // Two spaces in a row enclose an empty word, so later word positions shift by one.
    EXPECT_EQ(SplitWords("a  b"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(SplitWords("end "), (std::vector<std::string>{"end", ""}));
    EXPECT_TRUE(SplitWords("").empty());
    const std::vector<std::string> words = SplitWords("scroll 0.05");
    // Word counts from 1: word 2 of "scroll 0.05" is "0.05", and word 3 is already out of range.
    EXPECT_EQ(Word(words, 2, ""), "0.05");
    EXPECT_RUNTIME_ERROR(Word(words, 3, "replay script r, item 9 (line 9)"),
                         ErrorKind::SubscriptOutOfRange,
                         "item 9 (line 9) has 2 word(s), but word 3 is needed");
}

}  // namespace
