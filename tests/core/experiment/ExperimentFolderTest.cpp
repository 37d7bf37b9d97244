/*
 * Checks which folder becomes the experiment's home and which folder its pictures come from. The
 * fixture builds the folder layouts, and each parameter row names a program folder, an optional
 * explicit home and a script, all relative to the temporary folder. The home chosen first is
 * passed on to the picture choice, so a wrong home can fail both checks of a row.
 */
#include "core/experiment/ExperimentFolder.h"

#include "TestSupport.h"

#include <QDir>

using namespace bl;

namespace {

// Three layouts of a program and an experiment folder, side by side in one temporary folder:
// a build tree (the program's folder holds images/), an installation (prefix/bin and
// prefix/share/boundary-lab/images) and an experiment folder with or without pictures.
class ExperimentFolderTest : public ::testing::Test {
  protected:
    ExperimentFolderTest() {
        for (const char* folder :
             {"build/bin/images", "prefix/bin", "prefix/share/boundary-lab/images", "lab/plain",
              "lab/own/images"}) {
            // mkpath makes the parents too, so build/bin and lab/own come with their images
            // folders. The scripts named in the rows are never created.
            QDir().mkpath(Path(folder));
        }
    }
    QString Path(const char* name) const { return dir.filePath(QLatin1String(name)); }
    QTemporaryDir dir;
};

struct HomeCase {
    const char* name;
    const char* programDir;
    const char* explicitHome;  // "" for none
    const char* script;
    const char* home;
    const char* pictures;
    // GoogleTest finds this function by argument type and prints the row's name in place of its
    // raw bytes.
    friend void PrintTo(const HomeCase& c, std::ostream* out) { *out << c.name; }
};

class ExperimentFolderRule : public ExperimentFolderTest,
                             public ::testing::WithParamInterface<HomeCase> {};

TEST_P(ExperimentFolderRule, ChoosesHomeAndPictures) {
    const HomeCase& c = GetParam();
    // An empty entry must become an empty QString: Path("") would give a path in the temporary
    // folder and count as an explicit home.
    const QString explicitHome = *c.explicitHome ? Path(c.explicitHome) : QString();
    const QString home = ChooseExperimentFolder(Path(c.programDir), explicitHome, Path(c.script));
    EXPECT_EQ(home, Path(c.home));
    EXPECT_EQ(ChoosePictureFolder(home, Path(c.programDir)), Path(c.pictures));
}

// The expected pictures follow one order: the home if it holds images, then the program's folder
// if it does, then the installed share folder. With home lab/plain, for example, the build tree
// still supplies its own pictures.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ExperimentFolderRule,
    ::testing::Values(HomeCase{"BuildTreeKeepsItsFolder", "build/bin", "", "lab/plain/run.txt",
                               "build/bin", "build/bin"},
                      HomeCase{"InstalledUsesTheScriptsFolder", "prefix/bin", "",
                               "lab/plain/run.txt", "lab/plain", "prefix/share/boundary-lab"},
                      HomeCase{"InstalledWithPicturesOfItsOwn", "prefix/bin", "", "lab/own/run.txt",
                               "lab/own", "lab/own"},
                      HomeCase{"HomeOverridesTheBuildTree", "build/bin", "lab/plain",
                               "lab/own/run.txt", "lab/plain", "build/bin"},
                      HomeCase{"HomeOverridesAnInstallation", "prefix/bin", "lab/own",
                               "lab/plain/run.txt", "lab/own", "lab/own"}));

TEST(ExperimentFolder, TheRootFolderIsWrittenAsTheEmptyText) {
    // With the empty text, adding "/a.txt" gives "/a.txt"; with "/" it would give "//a.txt".
    EXPECT_EQ(AsExperimentFolder(QStringLiteral("/")), QString());
    EXPECT_EQ(AsExperimentFolder(QStringLiteral("/lab/./x/..")), QStringLiteral("/lab"));
}

}  // namespace
