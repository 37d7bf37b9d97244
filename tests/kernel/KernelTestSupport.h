#pragma once

#include "kernel/common/RuntimeError.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <string_view>

namespace bl::test {

// A table row's name as a test's name: the row's `name` with each character that is neither a
// letter nor a digit made "_" ("touchpad fractions" is touchpad_fractions).
struct RowName {
    template <typename Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& row) const {
        std::string name = row.param.name;
        for (char& c : name) {
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
                c = '_';
            }
        }
        return name;
    }
};

// Whether an error's message (UTF-8) holds a part.
inline bool Contains(const std::string& message, std::string_view part) {
    return message.find(part) != std::string::npos;
}
inline std::string Shown(std::string_view part) {
    return std::string(part);
}

}  // namespace bl::test

// Expects `statement` to throw a RuntimeError of `errorKind` whose message contains `part`.
#define EXPECT_RUNTIME_ERROR(statement, errorKind, part)                       \
    do {                                                                       \
        try {                                                                  \
            statement;                                                         \
            ADD_FAILURE() << "no error from: " #statement;                     \
        } catch (const bl::RuntimeError& error_) {                             \
            EXPECT_EQ(error_.kind(), errorKind) << error_.message();           \
            EXPECT_TRUE(bl::test::Contains(error_.message(), part))            \
                << error_.message() << "\n  lacks: " << bl::test::Shown(part); \
        }                                                                      \
    } while (false)

namespace bl::test {

// A text as a test name shows it: printable ASCII as it is, every other byte as \xNN.
inline std::string Printable(const char* text) {
    std::string out;
    for (const char* p = text; *p != 0; ++p) {
        const auto byte = static_cast<unsigned char>(*p);
        if (byte >= 0x20 && byte < 0x7F) {
            out += *p;
        } else {
            static const char digits[] = "0123456789abcdef";
            out += "\\x";
            out += digits[byte >> 4];
            out += digits[byte & 15];
        }
    }
    return out.empty() ? "(empty)" : out;
}

// Puts the C runtime of this test process under German regional settings, as the desktop
// program does from LC_ALL=de_DE.UTF-8, and back afterwards. Skips the test, saying why, where
// the locale is not installed (scripts/setup.sh generates it).
class GermanCRuntime {
  public:
    GermanCRuntime() {
        const char* before = std::setlocale(LC_ALL, nullptr);
        before_ = before != nullptr ? before : "C";
        active_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
        if (active_) {
            char printed[16];
            std::snprintf(printed, sizeof printed, "%.2f", 0.5);
            active_ = std::string(printed) == "0,50";  // the C runtime really writes commas
        }
    }
    ~GermanCRuntime() { std::setlocale(LC_ALL, before_.c_str()); }
    bool active() const { return active_; }

  private:
    std::string before_;
    bool active_ = false;
};

#define SKIP_WITHOUT_GERMAN_LOCALE(runtime)                                                    \
    if (!(runtime).active())                                                                   \
    GTEST_SKIP() << "the locale de_DE.UTF-8 is not installed (scripts/setup.sh generates it: " \
                    "localedef -i de_DE -f UTF-8 de_DE.UTF-8)"

}  // namespace bl::test
