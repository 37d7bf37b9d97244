// Fuzz target: any bytes as a study's participants.csv, read and checked as study check reads
// it. Only findings may come out of it: no crash, no undefined behaviour (the sanitizers
// watch the numbers cast to their fields).

#include "core/study/StudyDesign.h"

#include "FileSupport.h"

#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("participants.csv"));
    bl::test::WriteFile(
        path, QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    bl::Findings findings;
    for (const bl::StudyParticipant& p : bl::ReadParticipants(path, findings)) {
        // Every row read is within its bounds.
        if (p.trials < 1 || p.trials > bl::kMaxTrials || p.nq < 1 || p.nmaxblock < 1 ||
            p.seed >= bl::kSeedLimit || !bl::ParticipantIdProblem(p.id).isEmpty()) {
            __builtin_trap();
        }
    }
    return 0;
}
