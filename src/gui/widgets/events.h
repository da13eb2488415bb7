#pragma once

#include <QChar>
#include <QObject>
#include <functional>
#include <utility>

class QEvent;
class QWidget;

namespace tessaloom {

// The error boundary of every handler: runs Handler and shows the message of any
// std::exception it throws in a message box with an OK button. Nothing passes on.
void Guard(const std::function<void()>& Handler);

namespace detail {
template <typename Handler, typename... Args>
auto Guarded(Handler handler, void (Handler::*)(Args...) const) {
  return [handler = std::move(handler)](Args... args) { Guard([&] { handler(args...); }); };
}
}  // namespace detail

// QObject::connect for handlers: Handler (a lambda taking as many of the signal's
// arguments as it needs) runs inside Guard.
template <typename Sender, typename Signal, typename Handler>
QMetaObject::Connection Connect(Sender* sender, Signal signal, QObject* context, Handler handler) {
  return QObject::connect(sender, signal, context,
                          detail::Guarded(std::move(handler), &Handler::operator()));
}

// Calls Handler (inside Guard) for every event of Target before Target sees it; Handler
// returns true to swallow the event. The hook lives as long as Target.
void InstallEventHook(QObject* Target, std::function<bool(QEvent*)> Handler);

// Calls Handler for every character typed into Control (Backspace and Enter included; Tab
// and Delete excluded: they move the focus and delete, and type no character). A Key set
// to the null character is discarded.
void OnKeyPress(QWidget* Control, std::function<void(QChar& Key)> Handler);

// Calls Handler when the focus leaves Control for another control; opening a drop-down
// list or switching to another application is no exit.
void OnExit(QWidget* Control, std::function<void()> Handler);

}  // namespace tessaloom
