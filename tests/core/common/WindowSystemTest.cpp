/*
 * Checks the text MissingWindowSystem gives for a set of environment variables: empty when a
 * window system can be reached, otherwise the reason it cannot. A table of cases runs against a
 * fake Wayland compositor, a listening socket in a temporary folder, and one more test starts a
 * real X server. WindowEnvironment sets the variables for the length of a test and puts them back
 * when it goes out of scope, so it must be alive whenever MissingWindowSystem is called. The
 * environment belongs to the whole process, so these tests cannot run side by side in threads.
 */
#include "core/common/WindowSystem.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <cstring>
#include <map>
#include <optional>
#include <string>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace bl;

namespace {

// Every variable the window system is chosen by, set as a case says for its length and put
// back as it was after.
class WindowEnvironment {
  public:
    // A listed variable that the case does not give is unset, not left alone; otherwise the
    // desktop the tests run on would decide the result. A key in values that is not in the list
    // has no effect.
    explicit WindowEnvironment(const std::map<std::string, QString>& values) {
        for (const char* name :
             {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE",
              "XDG_RUNTIME_DIR", "QT_PLUGIN_PATH", "QT_QPA_PLATFORM_PLUGIN_PATH"}) {
            if (qEnvironmentVariableIsSet(name)) {
                saved_[name] = qgetenv(name);
            } else {
                // Unset is kept apart from set but empty, so that the destructor can bring back
                // either state.
                saved_[name] = std::nullopt;
            }
            const auto value = values.find(name);
            if (value == values.end()) {
                qunsetenv(name);
            } else {
                qputenv(name, QFile::encodeName(value->second));
            }
        }
    }
    ~WindowEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                qputenv(name.c_str(), *value);
            } else {
                qunsetenv(name.c_str());
            }
        }
    }
    WindowEnvironment(const WindowEnvironment&) = delete;
    WindowEnvironment& operator=(const WindowEnvironment&) = delete;

  private:
    std::map<std::string, std::optional<QByteArray>> saved_;
};

// A Wayland compositor's socket that takes connections, and a plugin folder that holds a
// Wayland platform plugin (its name is all that is looked at).
struct FakeWayland {
    QTemporaryDir dir;
    int fd = -1;
    // Listening is enough for the probe: the kernel completes a connection to a listening Unix
    // socket from its queue, so nobody has to call accept. The socket is named wayland-7, and the
    // cases that ask for wayland-9 find nothing there.
    FakeWayland() {
        QDir().mkpath(plugins());
        test::WriteFile(plugins() + QStringLiteral("/libqwayland-egl.so"), "not looked into");
        fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("wayland-7")));
        std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::listen(fd, 4) != 0) {
            // ADD_FAILURE notes the failure and goes on; the ASSERT macros return a value-less
            // result and cannot be used in a constructor.
            ADD_FAILURE() << "no socket for the fake compositor at " << path.constData();
        }
    }
    ~FakeWayland() { ::close(fd); }
    FakeWayland(const FakeWayland&) = delete;
    FakeWayland& operator=(const FakeWayland&) = delete;
    QString plugins() const { return dir.filePath(QStringLiteral("platforms")); }
};

struct WindowCase {
    const char* name;
    std::map<std::string, QString> environment;  // "{wayland}": the fake compositor's folder
    const char16_t* missing;                     // empty: a window system is reached
    friend void PrintTo(const WindowCase& c, std::ostream* out) { *out << c.name; }
};

class WindowSystemCase : public ::testing::TestWithParam<WindowCase> {};

TEST_P(WindowSystemCase, SaysWhatIsMissing) {
    const WindowCase& c = GetParam();
    const FakeWayland wayland;
    std::map<std::string, QString> environment;
    for (const auto& [name, value] : c.environment) {
        // The case is const and replace changes a string in place, so it works on a copy. The
        // expected text gets the same folder put in.
        environment[name] = QString(value).replace(QStringLiteral("{wayland}"), wayland.dir.path());
    }
    const WindowEnvironment set(environment);
    EXPECT_EQ(MissingWindowSystem(), QString::fromUtf16(c.missing).replace(
                                         QStringLiteral("{wayland}"), wayland.dir.path()));
}

// A reason starts with "QT_QPA_PLATFORM=..." when that variable names the platform, and goes
// without it when the platform is picked by default. In a list such as "xcb;offscreen" one
// reachable entry is enough. An unset WAYLAND_DISPLAY means wayland-0, which needs
// XDG_RUNTIME_DIR, while a full path as its value does without that folder. When a Wayland session
// and its X11 fallback both fail, the two reasons are joined with ", and".
INSTANTIATE_TEST_SUITE_P(
    Environments, WindowSystemCase,
    ::testing::Values(
        WindowCase{"NothingSet", {}, u"DISPLAY is not set"},
        WindowCase{"ADisplayNobodyServes",
                   {{"DISPLAY", QStringLiteral(":987")}},
                   u"the display :987 (DISPLAY) refuses the connection"},
        WindowCase{"NoDisplayName",
                   {{"DISPLAY", QStringLiteral("nonsense")}},
                   u"DISPLAY \"nonsense\" is no display name (such as :0)"},
        WindowCase{"OffscreenNeedsNone", {{"QT_QPA_PLATFORM", QStringLiteral("offscreen")}}, u""},
        WindowCase{"OffscreenWithItsArguments",
                   {{"QT_QPA_PLATFORM", QStringLiteral("offscreen:configfile=screens.json")},
                    {"DISPLAY", QStringLiteral(":987")}},
                   u""},
        WindowCase{"X11NamedWithoutADisplay",
                   {{"QT_QPA_PLATFORM", QStringLiteral("xcb")}},
                   u"QT_QPA_PLATFORM=xcb: DISPLAY is not set"},
        WindowCase{"AListFallsBackToOffscreen",
                   {{"QT_QPA_PLATFORM", QStringLiteral("xcb;offscreen")}},
                   u""},
        WindowCase{"WaylandWithoutItsCompositor",
                   {{"QT_QPA_PLATFORM", QStringLiteral("wayland")},
                    {"QT_QPA_PLATFORM_PLUGIN_PATH", QStringLiteral("{wayland}/platforms")},
                    {"XDG_RUNTIME_DIR", QStringLiteral("{wayland}")},
                    {"WAYLAND_DISPLAY", QStringLiteral("wayland-9")}},
                   u"QT_QPA_PLATFORM=wayland: the Wayland display wayland-9 (WAYLAND_DISPLAY) "
                   u"refuses the connection"},
        WindowCase{"WaylandWithoutItsFolder",
                   {{"QT_QPA_PLATFORM", QStringLiteral("wayland")},
                    {"QT_QPA_PLATFORM_PLUGIN_PATH", QStringLiteral("{wayland}/platforms")}},
                   u"QT_QPA_PLATFORM=wayland: XDG_RUNTIME_DIR, the folder of the Wayland display "
                   u"wayland-0, is not set"},
        WindowCase{"WaylandReached",
                   {{"QT_QPA_PLATFORM", QStringLiteral("wayland")},
                    {"QT_QPA_PLATFORM_PLUGIN_PATH", QStringLiteral("{wayland}/platforms")},
                    {"XDG_RUNTIME_DIR", QStringLiteral("{wayland}")},
                    {"WAYLAND_DISPLAY", QStringLiteral("wayland-7")}},
                   u""},
        WindowCase{"AWaylandSessionReachedByDefault",
                   {{"QT_QPA_PLATFORM_PLUGIN_PATH", QStringLiteral("{wayland}/platforms")},
                    {"WAYLAND_DISPLAY", QStringLiteral("{wayland}/wayland-7")}},
                   u""},
        WindowCase{"AWaylandSessionFallsBackToX11",
                   {{"QT_QPA_PLATFORM_PLUGIN_PATH", QStringLiteral("{wayland}/platforms")},
                    {"XDG_SESSION_TYPE", QStringLiteral("wayland")},
                    {"WAYLAND_DISPLAY", QStringLiteral("{wayland}/wayland-9")},
                    {"DISPLAY", QStringLiteral(":987")}},
                   u"the Wayland display {wayland}/wayland-9 (WAYLAND_DISPLAY) refuses the "
                   u"connection, and the display :987 (DISPLAY) refuses the connection"}),
    [](const ::testing::TestParamInfo<WindowCase>& row) { return std::string(row.param.name); });

// A real X server is reached, as the program on a lab PC reaches its desktop's.
TEST(WindowSystem, ARunningXServerIsReached) {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) {
        GTEST_SKIP() << "Xvfb is not installed (scripts/test.sh installs it)";
    }
    // Counts up past display numbers that have a socket or a lock file, since a server cannot
    // start on a number in use.
    int number = 170;
    while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)) ||
           QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number))) {
        ++number;
    }
    const QString display = QStringLiteral(":%1").arg(number);
    QProcess server;
    // With -terminate the server quits once its last client has gone. A probe that counted as a
    // client would thus end the very server it found, which the state checks below would show.
    server.start(xvfb, {display, QStringLiteral("-terminate"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("640x480x24")});
    ASSERT_TRUE(server.waitForStarted(10000));
    const WindowEnvironment set({{"DISPLAY", display}});
    QString missing = MissingWindowSystem();
    // Waits up to 100 * 100 ms = 10 seconds in all and stops at the first empty answer.
    for (int tries = 0; !missing.isEmpty() && tries < 100; ++tries) {
        QThread::msleep(100);  // the server is still coming up
        missing = MissingWindowSystem();
    }
    EXPECT_EQ(missing, QString());
    // Quitting takes the server a moment, so its state is read after a pause; read at once, it
    // could still say Running.
    QThread::msleep(500);
    EXPECT_EQ(server.state(), QProcess::Running) << "the X server reset";
    EXPECT_EQ(MissingWindowSystem(), QString());
    QThread::msleep(200);
    EXPECT_EQ(server.state(), QProcess::Running) << "the X server reset when asked again";
    server.terminate();
    server.waitForFinished(10000);
    // The display is still named in DISPLAY, but its server has gone, so the answer must change
    // with no memory of the earlier success.
    EXPECT_EQ(MissingWindowSystem(),
              QStringLiteral("the display %1 (DISPLAY) refuses the connection").arg(display));
}

}  // namespace
