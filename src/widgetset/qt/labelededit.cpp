#include "labelededit.h"

#include <QLabel>

namespace tessaloom {

LabeledEdit::LabeledEdit(const QString& Caption, const QRect& EditRect, const QRect& LabelRect,
                         QWidget* Parent)
    : QLineEdit(Parent),
      label(new QLabel(Caption, Parent)),
      labelOffset(LabelRect.topLeft() - EditRect.topLeft()) {
  label->setGeometry(LabelRect);
  label->setBuddy(this);
  setGeometry(EditRect);
}

void LabeledEdit::moveEvent(QMoveEvent* Event) {
  QLineEdit::moveEvent(Event);
  label->move(pos() + labelOffset);
}

}  // namespace tessaloom
