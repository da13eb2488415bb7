#pragma once

#include <QObject>
#include <functional>
#include <utility>

#include "controls.h"

class QEvent;
class QWidget;

namespace tessaloom {

// The error boundary of every handler: TApplication::Guard of the running QtApplication.
void Guard(const std::function<void()>& Handler);

// Raises a form event, inside Guard; an unassigned one does nothing.
template <typename Event, typename... Args>
void Raise(const Event& Handler, Args&&... args) {
  if (Handler) Guard([&] { Handler(std::forward<Args>(args)...); });
}

// Calls Handler (inside Guard) for every event of Target before Target sees it; Handler
// returns true to swallow the event. The hook lives as long as Target.
class EventHook : public QObject {
  Q_OBJECT
 public:
  EventHook(QObject* Target, std::function<bool(QEvent*)> Handler);

 protected:
  bool eventFilter(QObject*, QEvent* Event) override;

 private:
  std::function<bool(QEvent*)> handler;
};

void InstallEventHook(QObject* Target, std::function<bool(QEvent*)> Handler);

// Raises *Handler for every character typed into Control (Backspace and Enter included;
// Tab and Delete excluded: they move the focus and delete, and type no character). A key
// set to 0 is discarded.
void HookKeyPress(QWidget* Control, const TKeyPressEvent* Handler);

// Raises *Handler when the focus leaves Control for another control; opening a drop-down
// list or switching to another application is no exit.
void HookExit(QWidget* Control, const TNotifyEvent* Handler);

// Raises *Handler for Enter in Control, which then takes the key.
void HookReturn(QWidget* Control, const TNotifyEvent* Handler);

// Raises *Handler for Tab and Shift+Tab in Control before they move the focus; the focus
// moves only when it answers false.
void HookTab(QWidget* Control, const TTabEvent* Handler);

}  // namespace tessaloom
