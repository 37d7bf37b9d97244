#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <stdexcept>

namespace bl::test {

inline QString Data(const char* name) {
    return QStringLiteral(BL_TEST_DATA "/") + QString::fromUtf8(name);
}

inline void WriteFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(content) != content.size()) {
        throw std::runtime_error("test fixture cannot be written: " + path.toStdString());
    }
}

inline QByteArray ReadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QByteArray("<missing>");
    }
    return file.readAll();
}

// The lines of a trial log, without their CR LF ends.
inline QStringList ReadLogLines(const QString& path) {
    QStringList lines = QString::fromLatin1(ReadFile(path)).split(QStringLiteral("\r\n"));
    lines.removeLast();  // after the last line's end
    return lines;
}

// The stimulus picture that a trial in `folder` asks for to show `text`.
inline QString PicturePath(const QString& folder, const char* text) {
    return folder + QStringLiteral("/images/w_") + QLatin1String(text) + QStringLiteral(".jpg");
}

}  // namespace bl::test
