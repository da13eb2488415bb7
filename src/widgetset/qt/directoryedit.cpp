/*
 * Keeps a line edit and its button together and turns a click into a directory choice: RunDialog
 * asks the application, and a cancelled dialog changes nothing.
 */
#include "directoryedit.h"

#include <QToolButton>

#include "application.h"
#include "events.h"

namespace tessaloom {

DirectoryEdit::DirectoryEdit(QWidget* Parent) : QLineEdit(Parent), button(new QToolButton(Parent)) {
  setAcceptDrops(false);  // paths come from the dialog only, like typing
  button->setText(QStringLiteral("..."));
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::TabFocus);
  connect(button, &QToolButton::clicked, this, [this] { Guard([this] { RunDialog(); }); });
  PlaceButton();
}

void DirectoryEdit::RunDialog() {
  const QString chosen =
      QString::fromStdString(QtApplication::Instance().SelectDirectory(text().toStdString()));
  if (chosen.isEmpty()) return;
  emit AcceptDirectory(chosen);
  setText(chosen);
}

// The button is a sibling of the edit, not its child, so it does not follow by itself. An edit at
// x 10 of width 100 puts it at x 110.
void DirectoryEdit::moveEvent(QMoveEvent* Event) {
  QLineEdit::moveEvent(Event);
  PlaceButton();
}

void DirectoryEdit::resizeEvent(QResizeEvent* Event) {
  QLineEdit::resizeEvent(Event);
  PlaceButton();
}

void DirectoryEdit::PlaceButton() {
  button->setGeometry(x() + width(), y(), ButtonWidth, height());
}

}  // namespace tessaloom
