#pragma once

#include "trial/RuntimeError.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Expects `statement` to throw a RuntimeError of `errorKind` whose message contains `part`.
#define EXPECT_RUNTIME_ERROR(statement, errorKind, part)                           \
    do {                                                                           \
        try {                                                                      \
            statement;                                                             \
            ADD_FAILURE() << "no error from: " #statement;                         \
        } catch (const bl::RuntimeError& error_) {                                 \
            EXPECT_EQ(error_.kind(), errorKind) << error_.message().toStdString(); \
            EXPECT_TRUE(error_.message().contains(QStringView(part)))              \
                << error_.message().toStdString()                                  \
                << "\n  lacks: " << QStringView(part).toString().toStdString();    \
        }                                                                          \
    } while (false)

namespace bl::test {

inline QString Data(const char* name) {
    return QStringLiteral(BL_TEST_DATA "/") + QString::fromUtf8(name);
}

inline void WriteFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

inline QByteArray ReadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QByteArray("<missing>");
    }
    return file.readAll();
}

}  // namespace bl::test
