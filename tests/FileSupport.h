#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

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

}  // namespace bl::test
