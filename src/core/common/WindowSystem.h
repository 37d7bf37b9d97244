#pragma once

#include <QString>

namespace bl {

// Whether a program can reach a window system, asked before it makes its QGuiApplication: Qt's
// platform plugin, finding no display there, ends the program with abort() (status 134) in
// that constructor, where no caller can catch it.
//
// The platforms are taken as Qt takes them: QT_QPA_PLATFORM's names in turn (a list split by
// ";", each name before its ":" arguments), else Wayland where WAYLAND_DISPLAY or
// XDG_SESSION_TYPE says so, then X11. X11 is reached when DISPLAY is set and its X server
// takes a connection (through libxcb, as Qt's xcb plugin connects); Wayland when Qt has a
// Wayland plugin and the compositor's socket takes a connection; any other platform named
// (offscreen, minimal, vnc, eglfs, ...) is taken as given.
//
// Empty when one can be reached, else what is missing, in words a message can carry after
// "no display: " ("DISPLAY is not set", "the display :987 (DISPLAY) refuses the connection").
// The X connection that found a server stays open until the program ends (the last one
// found, when asked again), so that the server does not reset before Qt connects. Asked from
// one thread.
QString MissingWindowSystem();

}  // namespace bl
