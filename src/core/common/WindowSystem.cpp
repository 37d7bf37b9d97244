/*
 * Finds out whether a window system answers, and returns the reasons when none does.
 * MissingWindowSystem takes the candidate platforms from the environment and tries them in order,
 * ending with an empty text at the first that answers or that it has no check for. The X11 check
 * connects through libxcb, loaded at run time, and keeps a good connection in a static; the
 * Wayland check looks for Qt's plugin, then connects to the display's socket and closes it again.
 * Each check returns an empty text for success, so the reasons gathered are those of the failed
 * ones.
 */
#include "core/common/WindowSystem.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QStringList>

#include <cstring>

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace bl {

namespace {

// libxcb's own codes for why a connection failed (xcb.h), which the library is not built
// against: it is loaded when asked, as Qt's xcb plugin loads it.
constexpr int kXcbParseError = 5;
constexpr int kXcbInvalidScreen = 6;
struct XcbConnection;  // libxcb's xcb_connection_t, never looked into

// `Function` must be a function pointer type that matches the C signature of `name`, which nothing
// here can check. The bytes are copied because C++ does not guarantee a cast from an object
// pointer to a function pointer. A symbol that is not found comes back as nullptr.
template <typename Function>
Function Symbol(void* library, const char* name) {
    void* address = dlsym(library, name);
    Function function = nullptr;
    static_assert(sizeof(function) == sizeof(address));
    std::memcpy(&function, &address, sizeof(function));
    return function;
}

QString X11Missing() {
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty()) {
        return QStringLiteral("DISPLAY is not set");
    }
    void* xcb = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (xcb == nullptr) {
        // dlerror tells of the latest failure, so it is read before any other call to the loader.
        return QStringLiteral("the X11 client library libxcb.so.1 cannot be loaded (%1)")
            .arg(QString::fromLocal8Bit(dlerror()));
    }
    using Connection = XcbConnection;
    const auto xcbConnect = Symbol<Connection* (*)(const char*, int*)>(xcb, "xcb_connect");
    const auto xcbHasError = Symbol<int (*)(Connection*)>(xcb, "xcb_connection_has_error");
    const auto xcbDisconnect = Symbol<void (*)(Connection*)>(xcb, "xcb_disconnect");
    if (xcbConnect == nullptr || xcbHasError == nullptr || xcbDisconnect == nullptr) {
        dlclose(xcb);
        return QStringLiteral("the X11 client library libxcb.so.1 lacks xcb_connect");
    }
    // The X server's answer to this connection is Qt's too.
    Connection* connection = xcbConnect(display.constData(), nullptr);
    // xcb_connect reports failure through the connection it returns, not by a null pointer, so the
    // error is asked for, and a failed connection must be disconnected too.
    const int error = xcbHasError(connection);
    if (error == 0) {
        // Held for the program's length (the library stays loaded, as Qt's xcb plugin needs
        // it): let go before Qt connects, it would leave an X server that has no other client
        // (a bare Xvfb) to reset, which takes it some 20 ms and drops what was set on it, such
        // as xrandr's monitors.
        struct Held {
            Connection* connection = nullptr;
            void (*disconnect)(Connection*) = nullptr;
        };
        static Held held;
        // On a repeated call the new connection is already open when the older one goes, so the
        // server is at no moment without a client.
        if (held.connection != nullptr) {
            held.disconnect(held.connection);
        }
        held = {connection, xcbDisconnect};
        return {};
    }
    // Disconnected before the library is closed, because the function called lives in it.
    xcbDisconnect(connection);
    dlclose(xcb);
    const QString shown = QString::fromLocal8Bit(display);
    switch (error) {
        case kXcbParseError:
            return QStringLiteral("DISPLAY \"%1\" is no display name (such as :0)").arg(shown);
        case kXcbInvalidScreen:
            return QStringLiteral("the display %1 (DISPLAY) has no such screen").arg(shown);
        default:
            return QStringLiteral("the display %1 (DISPLAY) refuses the connection").arg(shown);
    }
}

// Qt skips a Wayland platform it has no plugin for.
bool WaylandPluginInstalled() {
    QStringList folders;
    // The folders of this variable hold the platform plugins themselves, while those of
    // QT_PLUGIN_PATH hold them in a subfolder named platforms.
    for (const QString& path :
         qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH").split(u':', Qt::SkipEmptyParts)) {
        folders << path;
    }
    for (const QString& path :
         qEnvironmentVariable("QT_PLUGIN_PATH").split(u':', Qt::SkipEmptyParts)) {
        folders << path + QStringLiteral("/platforms");
    }
    folders << QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms");
    for (const QString& folder : folders) {
        // Only the file name is matched; the plugin is not loaded, so a match does not show that
        // it would load.
        if (!QDir(folder).entryList({QStringLiteral("libqwayland*")}, QDir::Files).isEmpty()) {
            return true;
        }
    }
    return false;
}

QString WaylandMissing() {
    if (!WaylandPluginInstalled()) {
        return QStringLiteral("Qt's Wayland platform plugin is not installed");
    }
    // Resolved as Wayland clients do: a name starting with a slash is the socket's whole path, any
    // other lies in XDG_RUNTIME_DIR. With WAYLAND_DISPLAY unset and XDG_RUNTIME_DIR=/run/user/1000
    // the path is /run/user/1000/wayland-0.
    QString name = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (name.isEmpty()) {
        name = QStringLiteral("wayland-0");
    }
    QString path = name;
    if (!name.startsWith(u'/')) {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (runtime.isEmpty()) {
            return QStringLiteral(
                       "XDG_RUNTIME_DIR, the folder of the Wayland display %1, is "
                       "not set")
                .arg(name);
        }
        path = runtime + u'/' + name;
    }
    const QByteArray bytes = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A length equal to the array is refused too, which leaves room for the closing zero byte that
    // the zeroed address supplies.
    if (bytes.size() >= static_cast<qsizetype>(sizeof(address.sun_path))) {
        return QStringLiteral("the Wayland display %1 has a path too long to reach").arg(path);
    }
    std::memcpy(address.sun_path, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A socket that cannot be made counts as not reached, and the && keeps connect from being
    // called on it.
    const bool reached =
        fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    if (!reached) {
        return QStringLiteral("the Wayland display %1 (WAYLAND_DISPLAY) refuses the connection")
            .arg(name);
    }
    return {};
}

}  // namespace

QString MissingWindowSystem() {
    const QString given = qEnvironmentVariable("QT_QPA_PLATFORM").trimmed();
    QStringList platforms;
    if (given.isEmpty()) {
        // Wayland goes first when the session points to it, with xcb as the fallback; without such
        // a sign xcb alone is tried.
        if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
            qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland")) {
            platforms << QStringLiteral("wayland");
        }
        platforms << QStringLiteral("xcb");
    } else {
        for (const QString& entry : given.split(u';', Qt::SkipEmptyParts)) {
            // Keeps the platform's name without its options: "wayland;xcb:x=1" gives wayland and
            // xcb.
            platforms << entry.section(u':', 0, 0).trimmed();
        }
    }
    QStringList missing;
    for (const QString& platform : platforms) {
        QString problem;
        if (platform == QLatin1String("xcb")) {
            problem = X11Missing();
        } else if (platform.startsWith(QLatin1String("wayland"))) {
            problem = WaylandMissing();
        } else {
            // Ends the search even when earlier platforms failed, since their reasons do not show
            // that this one would fail.
            return {};  // offscreen, vnc, eglfs, ...: nothing here to check it by
        }
        if (problem.isEmpty()) {
            return {};
        }
        missing << problem;
    }
    // Reached only when each platform tried has failed. With QT_QPA_PLATFORM=xcb and no DISPLAY
    // the text is "QT_QPA_PLATFORM=xcb: DISPLAY is not set".
    const QString said = missing.join(QStringLiteral(", and "));
    return given.isEmpty() ? said : QStringLiteral("QT_QPA_PLATFORM=%1: %2").arg(given, said);
}

}  // namespace bl
