/*
 * Routes modal dialogs through one replaceable pointer, which starts at the Qt implementation;
 * AppDialogs reads it at each call, so a replacement takes effect at once.
 */
#include "widgets/dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace tessaloom {

namespace {

class QtDialogs : public Dialogs {
 public:
  void ShowMessage(const QString& Text) override {
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), Text,
                    QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
  }

  QString SelectDirectory(QWidget* Parent, const QString& Start) override {
    return QFileDialog::getExistingDirectory(Parent, QString(), Start, QFileDialog::ShowDirsOnly);
  }
};

QtDialogs qtDialogs;
Dialogs* current = &qtDialogs;

}  // namespace

Dialogs& AppDialogs() {
  return *current;
}

void SetAppDialogs(Dialogs* Replacement) {
  // Falling back to qtDialogs keeps the pointer non-null, which AppDialogs relies on when
  // dereferencing it.
  current = Replacement ? Replacement : &qtDialogs;
}

}  // namespace tessaloom
