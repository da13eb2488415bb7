/*
 * Creates the label as a child of Parent, not of Control, which is why Labeled has to move it
 * along.
 */
#include "labelededit.h"

namespace tessaloom {

QLabel* MakeCaptionLabel(const QString& Caption, const QRect& LabelRect, QWidget* Control,
                         QWidget* Parent) {
  auto* label = new QLabel(Caption, Parent);
  label->setGeometry(LabelRect);
  label->setBuddy(Control);
  Control->setAccessibleName(Caption);
  return label;
}

}  // namespace tessaloom
