#include "anchors.h"

#include <QPointer>
#include <QResizeEvent>
#include <QWidget>

#include "events.h"

namespace tessaloom {

namespace {

// Start and length along one axis, for a parent whose length went from DesignParent to
// Parent. Anchored to both sides the control stretches; to one side it keeps its length and
// its distance to that side; to neither it keeps its centre's relative place.
void Place(bool Near, bool Far, int DesignStart, int FarDistance, int DesignParent, int Parent,
           int& Start, int& Length) {
  if (Near && Far)
    Length = Parent - DesignStart - FarDistance;
  else if (Far)
    Start = Parent - FarDistance - Length;
  else if (Near)
    Start = DesignStart;
  else
    Start = DesignStart + (Parent - DesignParent) / 2;
}

}  // namespace

void SetAnchors(QWidget* Control, TAnchors Sides) {
  QWidget* parent = Control->parentWidget();
  const QRect design = Control->geometry();
  const QSize designParent = parent->size();
  const int rightDistance = designParent.width() - design.x() - design.width();
  const int bottomDistance = designParent.height() - design.y() - design.height();
  InstallEventHook(parent, [=, Control = QPointer<QWidget>(Control)](QEvent* Event) {
    if (Event->type() != QEvent::Resize || !Control) return false;
    const QSize size = static_cast<QResizeEvent*>(Event)->size();
    const QRect g = Control->geometry();
    int x = g.x(), width = g.width(), y = g.y(), height = g.height();
    Place(Sides & akLeft, Sides & akRight, design.x(), rightDistance, designParent.width(),
          size.width(), x, width);
    Place(Sides & akTop, Sides & akBottom, design.y(), bottomDistance, designParent.height(),
          size.height(), y, height);
    Control->setGeometry(x, y, width, height);
    return false;
  });
}

}  // namespace tessaloom
