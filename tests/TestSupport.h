#pragma once

#include "core/common/RuntimeError.h"

#include "FileSupport.h"
#include "kernel/KernelTestSupport.h"

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>

namespace bl::test {

// Whether an error's message (UTF-8) holds a part written as a Qt text (u"...").
inline bool Contains(const std::string& message, QStringView part) {
    return QString::fromStdString(message).contains(part);
}
inline std::string Shown(QStringView part) {
    return part.toString().toStdString();
}

}  // namespace bl::test
