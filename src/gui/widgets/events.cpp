/*
 * Turns Qt events into guarded handler calls. OnKeyPress and OnExit wrap their handler in an event
 * test and pass it to InstallEventHook, whose filter object runs it inside Guard, so an exception
 * ends in a message box instead of unwinding into Qt's event loop.
 */
#include "widgets/events.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QWidget>
#include <exception>

#include "widgets/dialogs.h"

namespace tessaloom {

void Guard(const std::function<void()>& Handler) {
  try {
    Handler();
  } catch (const std::exception& e) {
    AppDialogs().ShowMessage(QString::fromUtf8(e.what()));
  }
}

namespace {

class EventHook : public QObject {
 public:
  EventHook(QObject* Target, std::function<bool(QEvent*)> Handler)
      : QObject(Target), handler(std::move(Handler)) {
    Target->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* Event) override {
    // Stays false when the handler throws, so the event still reaches the target.
    bool swallow = false;
    Guard([&] { swallow = handler(Event); });
    return swallow;
  }

 private:
  std::function<bool(QEvent*)> handler;
};

}  // namespace

void InstallEventHook(QObject* Target, std::function<bool(QEvent*)> Handler) {
  // Target becomes the QObject parent and deletes the hook; with several hooks on one target, the
  // last installed runs first.
  new EventHook(Target, std::move(Handler));
}

void OnKeyPress(QWidget* Control, std::function<void(QChar& Key)> Handler) {
  InstallEventHook(Control, [Handler = std::move(Handler)](QEvent* Event) {
    if (Event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(Event);
    if (key->text().isEmpty() || key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab ||
        key->key() == Qt::Key_Delete)
      return false;
    // The handler gets a copy: setting it to null swallows the key press, but any other change
    // leaves what the control receives unaltered.
    QChar typed = key->text().front();
    Handler(typed);
    return typed.isNull();
  });
}

void OnExit(QWidget* Control, std::function<void()> Handler) {
  InstallEventHook(Control, [Handler = std::move(Handler)](QEvent* Event) {
    if (Event->type() != QEvent::FocusOut) return false;
    // The focus also moves into a drop-down list while it is open.
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(Event)->reason();
    // The reason covers the moment a popup opens or the window is deactivated; activePopupWidget
    // covers focus changes while one is open.
    if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason &&
        !QApplication::activePopupWidget())
      Handler();
    return false;
  });
}

}  // namespace tessaloom
