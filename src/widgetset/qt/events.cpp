/*
 * Brings Qt events to the form's handlers through event filters: each Hook function installs an
 * EventHook whose lambda picks out one kind of event and answers whether to swallow it. The hooks
 * keep a pointer to the handler field and read it at each event, so a handler assigned later is
 * found, but the field must live as long as the hook.
 */
#include "events.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QWidget>

#include "application.h"

namespace tessaloom {

void Guard(const std::function<void()>& Handler) {
  QtApplication::Instance().Guard(Handler);
}

EventHook::EventHook(QObject* Target, std::function<bool(QEvent*)> Handler)
    : QObject(Target), handler(std::move(Handler)) {
  Target->installEventFilter(this);
}

bool EventHook::eventFilter(QObject*, QEvent* Event) {
  // Stays false if the handler fails before it answers, so the event then still reaches its
  // target.
  bool swallow = false;
  Guard([&] { swallow = handler(Event); });
  return swallow;
}

void InstallEventHook(QObject* Target, std::function<bool(QEvent*)> Handler) {
  // Nothing is leaked: the hook is a child of Target, which deletes it.
  new EventHook(Target, std::move(Handler));
}

void HookKeyPress(QWidget* Control, const TKeyPressEvent* Handler) {
  InstallEventHook(Control, [Handler](QEvent* Event) {
    if (Event->type() != QEvent::KeyPress || !*Handler) return false;
    const auto* key = static_cast<QKeyEvent*>(Event);
    if (key->text().isEmpty() || key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab ||
        key->key() == Qt::Key_Delete)
      return false;
    // Going through UCS-4 joins a surrogate pair into one character, which a single QChar could
    // not hold.
    char32_t typed = key->text().toUcs4().value(0);
    (*Handler)(typed);
    return typed == 0;
  });
}

void HookExit(QWidget* Control, const TNotifyEvent* Handler) {
  InstallEventHook(Control, [Handler](QEvent* Event) {
    if (Event->type() != QEvent::FocusOut || !*Handler) return false;
    // The focus also moves into a drop-down list while it is open.
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(Event)->reason();
    // A popup may already be open when the focus goes for another reason, so the active popup is
    // checked as well.
    if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason &&
        !QApplication::activePopupWidget())
      (*Handler)();
    return false;
  });
}

void HookReturn(QWidget* Control, const TNotifyEvent* Handler) {
  InstallEventHook(Control, [Handler](QEvent* Event) {
    if (Event->type() != QEvent::KeyPress || !*Handler) return false;
    const int key = static_cast<QKeyEvent*>(Event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
    (*Handler)();
    return true;
  });
}

void HookTab(QWidget* Control, const TTabEvent* Handler) {
  InstallEventHook(Control, [Handler](QEvent* Event) {
    if (Event->type() != QEvent::KeyPress || !*Handler) return false;
    const int key = static_cast<QKeyEvent*>(Event)->key();
    if (key != Qt::Key_Tab && key != Qt::Key_Backtab) return false;
    return (*Handler)(key == Qt::Key_Backtab);
  });
}

}  // namespace tessaloom
