// Fuzz target: any bytes as an experiment script, read block by block as the runner does.
// Only run-time errors may come out of it.

#include "core/common/RuntimeError.h"
#include "core/experiment/ScriptReader.h"

#include "FileSupport.h"

#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("script.txt"));
    bl::test::WriteFile(
        path, QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    try {
        bl::ScriptReader script(path);
        const int count = script.ReadTrialCount();
        for (int trial = 1; trial <= count && trial <= 200; ++trial) {
            script.ReadBlock(trial);
        }
    } catch (const bl::RuntimeError&) {
        // Bad input ends in a run-time error with a message; that is the expected outcome.
    }
    return 0;
}
