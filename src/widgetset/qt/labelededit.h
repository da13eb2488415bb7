#pragma once

#include <QLabel>
#include <QMoveEvent>
#include <QString>

namespace tessaloom {

// Makes Control's caption label on Parent at LabelRect (in Parent's coordinates); the label
// names Control (its buddy, and Control's accessible name).
QLabel* MakeCaptionLabel(const QString& Caption, const QRect& LabelRect, QWidget* Control,
                         QWidget* Parent);

// A control (an edit, a choice box) with its caption label beside or above it; the label
// keeps its designed offset from the control when the control moves.
template <typename Control>
class Labeled : public Control {
 public:
  // Rect and LabelRect in the parent's coordinates.
  Labeled(const QString& Caption, const QRect& Rect, const QRect& LabelRect, QWidget* Parent)
      : Control(Parent),
        label(MakeCaptionLabel(Caption, LabelRect, this, Parent)),
        labelOffset(LabelRect.topLeft() - Rect.topLeft()) {
    this->setGeometry(Rect);
  }

 protected:
  void moveEvent(QMoveEvent* Event) override {
    Control::moveEvent(Event);
    label->move(this->pos() + labelOffset);
  }

 private:
  QLabel* label;
  QPoint labelOffset;
};

}  // namespace tessaloom
