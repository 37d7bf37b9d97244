#pragma once

#include "core/common/RuntimeError.h"

#include "FileSupport.h"
#include "kernel/KernelTestSupport.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <ctime>
#include <string>

namespace bl::test {

// The local time zone, set for as long as one lives, so that times in the local form are known
// in advance.
class LocalTimeZone {
  public:
    explicit LocalTimeZone(const char* zone)
        : saved_(qgetenv("TZ")), had_(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", zone);
        ::tzset();
    }
    ~LocalTimeZone() {
        if (had_) {
            qputenv("TZ", saved_);
        } else {
            qunsetenv("TZ");
        }
        ::tzset();
    }
    LocalTimeZone(const LocalTimeZone&) = delete;
    LocalTimeZone& operator=(const LocalTimeZone&) = delete;

  private:
    QByteArray saved_;
    bool had_;
};

// Whether an error's message (UTF-8) holds a part written as a Qt text (u"...").
inline bool Contains(const std::string& message, QStringView part) {
    return QString::fromStdString(message).contains(part);
}
inline std::string Shown(QStringView part) {
    return part.toString().toStdString();
}

}  // namespace bl::test
