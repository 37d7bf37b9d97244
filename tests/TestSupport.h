#pragma once

#include "trial/RuntimeError.h"

#include "FileSupport.h"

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
