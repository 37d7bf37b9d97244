#include "core/study/StudyFolder.h"

#include <gtest/gtest.h>

#include <functional>

using namespace bl;

namespace {

struct PathCase {
    const char* name;
    std::function<QString(const StudyFolder&)> path;
    const char* expected;  // for the folder spelled "lab/./s1/"
    friend void PrintTo(const PathCase& c, std::ostream* out) { *out << c.name; }
};

class StudyFolderPathTest : public ::testing::TestWithParam<PathCase> {};

// The design, the settings and the runs' folders are the folder as it was given, joined; the
// participants' paths and the recruitment table are cleaned, since other paths are compared
// with them (a log inside data/, a symbolic link out of it).
TEST_P(StudyFolderPathTest, EachPathIsTheFolderJoinedWithItsName) {
    const StudyFolder study(QStringLiteral("lab/./s1/"));
    EXPECT_EQ(GetParam().path(study).toStdString(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Layout, StudyFolderPathTest,
    ::testing::Values(
        PathCase{"design", &StudyFolder::Design, "lab/./s1//participants.csv"},
        PathCase{"settings", &StudyFolder::Settings, "lab/./s1//study.json"},
        PathCase{"readme", &StudyFolder::Readme, "lab/./s1//README.txt"},
        PathCase{"web", &StudyFolder::WebSettings, "lab/./s1//web.json"},
        PathCase{"simulated", &StudyFolder::Simulated, "lab/./s1//simulated"},
        PathCase{"report", &StudyFolder::Report, "lab/./s1//report"},
        PathCase{"recruitment", &StudyFolder::Recruitment, "lab/s1/recruitment.csv"},
        PathCase{"data", &StudyFolder::Data, "lab/s1/data"},
        PathCase{"import lock", &StudyFolder::ImportLock, "lab/s1/data/.import-lock"},
        PathCase{"participant",
                 [](const StudyFolder& s) { return s.Participant(QStringLiteral("P01")); },
                 "lab/s1/data/P01"},
        PathCase{"first session",
                 [](const StudyFolder& s) { return s.Session(QStringLiteral("P01"), 1); },
                 "lab/s1/data/P01"},
        PathCase{"third session",
                 [](const StudyFolder& s) { return s.Session(QStringLiteral("P01"), 3); },
                 "lab/s1/data/P01/session-3"},
        PathCase{"script", [](const StudyFolder& s) { return s.Script(QStringLiteral("P01"), 2); },
                 "lab/s1/data/P01/session-2/P01.txt"},
        PathCase{"log", [](const StudyFolder& s) { return s.Log(QStringLiteral("P01"), 12, 1); },
                 "lab/s1/data/P01/P01-trial12.txt"},
        PathCase{"session record",
                 [](const StudyFolder& s) { return s.SessionRecord(QStringLiteral("P01"), 2); },
                 "lab/s1/data/P01/session-2/session.json"}));

}  // namespace
