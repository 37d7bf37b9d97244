#include "core/common/FileAccess.h"
#include "core/common/RuntimeError.h"

#include <gtest/gtest.h>

using namespace bl;

namespace {

// A file name with a byte that is no UTF-8 (a Latin-1 "é") survives the kernel's error type:
// the detail reads back as the same name, and a printed message shows the byte.
TEST(RuntimeError, AFileNamesOddByteSurvivesTheKernelsText) {
    const QString path = PathFromLocal(QByteArray("/lab/caf\xe9/r.txt"));
    const RuntimeError error = RuntimeErrorOf(
        ErrorKind::FileNotFound, QStringLiteral("replay script %1 does not exist.").arg(path));
    EXPECT_EQ(DetailOf(error), QStringLiteral("replay script %1 does not exist.").arg(path));
    EXPECT_EQ(PathBytes(DetailOf(error)),
              QByteArray("replay script /lab/caf\xe9/r.txt does not exist."));
    EXPECT_EQ(Printable(MessageOf(error)),
              QStringLiteral("File not found: replay script /lab/caf\\xe9/r.txt does not exist."));
    // Text in UTF-8 is itself.
    const RuntimeError umlaut =
        RuntimeErrorOf(ErrorKind::Overflow, QStringLiteral("Gr\u00fc\u00dfe"));
    EXPECT_EQ(umlaut.detail(),
              "Gr\xc3\xbc\xc3\x9f"
              "e");
    EXPECT_EQ(DetailOf(umlaut), QStringLiteral("Gr\u00fc\u00dfe"));
}

}  // namespace
