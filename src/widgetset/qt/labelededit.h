#pragma once

#include <QLineEdit>

class QLabel;

namespace tessaloom {

// An edit with its caption label beside or above it; the label keeps its designed offset
// from the edit when the edit moves.
class LabeledEdit : public QLineEdit {
  Q_OBJECT
 public:
  // EditRect and LabelRect in the parent's coordinates.
  LabeledEdit(const QString& Caption, const QRect& EditRect, const QRect& LabelRect,
              QWidget* Parent);

 protected:
  void moveEvent(QMoveEvent* Event) override;

 private:
  QLabel* label;
  QPoint labelOffset;
};

}  // namespace tessaloom
