/*
 * Pins down how names are joined to a program folder: a value text goes into the picture name
 * unchanged, whether it has a decimal point or a comma, and backslashes in experiment file names
 * become forward slashes, inside the name as well as in front.
 */
#include "core/trial/FilePaths.h"

#include <gtest/gtest.h>

using namespace bl;

namespace {

TEST(Paths, NamesAreAppendedToTheProgramFolder) {
    EXPECT_EQ(StimulusPicturePath(QStringLiteral("/opt/lab"), QStringLiteral("-0.25")),
              u"/opt/lab/images/w_-0.25.jpg");
    EXPECT_EQ(StimulusPicturePath(QStringLiteral("/opt/lab"), QStringLiteral("0,05")),
              u"/opt/lab/images/w_0,05.jpg");
    EXPECT_EQ(ExperimentFilePath(QStringLiteral("/opt/lab"), "\\s01a.txt"), u"/opt/lab/s01a.txt");
    EXPECT_EQ(ExperimentFilePath(QStringLiteral("/opt/lab"), "\\data\\s01a.txt"),
              u"/opt/lab/data/s01a.txt");
    EXPECT_EQ(ExperimentFilePath(QStringLiteral("/opt/lab"), "/s01a.txt"), u"/opt/lab/s01a.txt");
    // Without a leading separator the name lands beside the folder, prefixed by its name.
    EXPECT_EQ(ExperimentFilePath(QStringLiteral("/opt/lab"), "s01a.txt"), u"/opt/labs01a.txt");
}

}  // namespace
