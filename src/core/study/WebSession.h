#pragma once

#include "core/experiment/RunRecord.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace bl {

// What the server keeps of a web participant's session beside their files:
// DIR/data/ID/web-session.json, written whole at each step (joined, a trial begun or ended,
// the session done or left). It holds the SHA-256 of the session token, never the token.
struct WebSessionState {
    QString id;
    int session = 1;
    QString tokenSha256;
    QString worker;  // "PROLIFIC_PID=5f0c..." or "" for a participant who came without an id
    QString started;
    QString lastSeen;
    QString ended;                               // empty while it runs
    QString status = QStringLiteral("running");  // "running", "complete", "left"
    std::vector<RunRecord::Trial> trials;        // those begun, in order
};
QByteArray WebSessionJson(const WebSessionState& state);
// Empty `problem` when read.
WebSessionState ReadWebSession(const QString& path, QString* problem);
QString WebSessionPath(const QString& studyFolder, const QString& id);

// A web session left unfinished (silent past the server's --abandon-after) is kept aside so
// that its row is offered again: its participant folder, whole as the server left it, goes to
// DIR/left/ID-N (N from 1, the first free), out of DIR/data and so out of every count.
QString LeftWebSessionFolder(const QString& studyFolder, const QString& id, int n);
// Moves DIR/data/ID to the next free LeftWebSessionFolder (`to`); empty when moved, else why
// not, naming the folders.
QString SetLeftWebSessionAside(const QString& studyFolder, const QString& id, QString* to);
// The folders of ID's web sessions kept aside, in order (every participant's: `id` empty).
QStringList LeftWebSessions(const QString& studyFolder, const QString& id = {});

// How a web session under way stands, for study status: "on the web since S, last input T in
// trial N" (T the time its input record last grew); empty when ID runs in no web session.
QString WebSessionLive(const QString& studyFolder, const QString& id);

}  // namespace bl
