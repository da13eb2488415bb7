#pragma once

#include <QLineEdit>

#include "layout.h"

class QToolButton;

namespace tessaloom {

// A directory picker: the edit holds the path, a flat button of ButtonWidth pixels right
// of it opens the application's directory dialog.
class DirectoryEdit : public QLineEdit {
  Q_OBJECT
 public:
  static constexpr int ButtonWidth = DirectoryButtonWidth;

  explicit DirectoryEdit(QWidget* Parent);
  QToolButton* Button() const { return button; }
  // Opens the directory dialog at the present text; a chosen directory is announced with
  // AcceptDirectory and then becomes the text.
  void RunDialog();

 signals:
  void AcceptDirectory(const QString& Value);

 protected:
  void moveEvent(QMoveEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;

 private:
  void PlaceButton();
  QToolButton* button;
};

}  // namespace tessaloom
