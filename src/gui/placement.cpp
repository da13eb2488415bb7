/*
 * Saves and restores the geometry of a widget and its named descendants through Cfg, and finds the
 * rectangle over a table's current cell. Writing and reading share SelectedControls and
 * ControlName, so the keys match only while object names stay the same. A renamed control no
 * longer finds its saved entries.
 */
#include "placement.h"

#include <QTableView>
#include <QWidget>
#include <string>
#include <vector>

#include "MX/MXCfgLog.h"
#include "common.h"

namespace tessaloom {

namespace {

constexpr int PlacementTag = 99;

// The controls F placed itself: every named descendant widget (the toolkit names its own
// internal widgets "qt_..." or not at all).
std::vector<QWidget*> SelectedControls(QWidget* F, bool Only_Wnd) {
  std::vector<QWidget*> selected;
  for (QWidget* control : F->findChildren<QWidget*>()) {
    const QString name = control->objectName();
    if (name.isEmpty() || name.startsWith(QLatin1String("qt_"))) continue;
    // A control without a "Tag" property yields 0 here and is skipped.
    if (Only_Wnd && control->property("Tag").toInt() != PlacementTag) continue;
    selected.push_back(control);
  }
  return selected;
}

void WritePlacement(QWidget* Control, const std::string& Name) {
  const QRect g = Control->geometry();
  Cfg->SetAsString(ShortStr(Name + "$Top"), std::to_string(g.y()));
  Cfg->SetAsString(ShortStr(Name + "$Left"), std::to_string(g.x()));
  Cfg->SetAsString(ShortStr(Name + "$Width"), std::to_string(g.width()));
  Cfg->SetAsString(ShortStr(Name + "$Height"), std::to_string(g.height()));
}

// Each value is applied before the next is read, the current value being the default.
void ReadPlacement(QWidget* Control, const std::string& Name) {
  QRect g = Control->geometry();
  // moveTop shifts the whole rectangle; setTop would keep the bottom edge and change the height.
  g.moveTop(Cfg->GetAsIntegerDef(ShortStr(Name + "$Top"), g.y()));
  Control->setGeometry(g);
  g = Control->geometry();
  g.moveLeft(Cfg->GetAsIntegerDef(ShortStr(Name + "$Left"), g.x()));
  Control->setGeometry(g);
  g = Control->geometry();
  g.setWidth(Cfg->GetAsIntegerDef(ShortStr(Name + "$Width"), g.width()));
  Control->setGeometry(g);
  // Read back because setGeometry keeps the size within the control's minimum and maximum, so the
  // width may differ from the one requested.
  g = Control->geometry();
  g.setHeight(Cfg->GetAsIntegerDef(ShortStr(Name + "$Height"), g.height()));
  Control->setGeometry(g);
}

// F named "A" and a control named "B" give "A_B", so its top is stored under "A_B$Top".
std::string ControlName(QWidget* F, QWidget* Control) {
  return F->objectName().toStdString() + "_" + Control->objectName().toStdString();
}

}  // namespace

void WriteControlPlacement(QWidget* F, bool Only_Wnd) {
  WritePlacement(F, F->objectName().toStdString());
  for (QWidget* control : SelectedControls(F, Only_Wnd))
    WritePlacement(control, ControlName(F, control));
}

void ReadControlPlacement(QWidget* F, bool Only_Wnd) {
  // F goes first: resizing it can move or stretch controls that follow their parent's size, and
  // their own entries must have the last word.
  ReadPlacement(F, F->objectName().toStdString());
  for (QWidget* control : SelectedControls(F, Only_Wnd))
    ReadPlacement(control, ControlName(F, control));
}

void PositionCB(const QTableView* sgGrid, int& iTop, int& iLeft, int& iHeight, int& iWidth) {
  // visualRect answers in viewport coordinates, hence the mapping below; without a current cell
  // the height and width come out as 0.
  const QRect cell = sgGrid->visualRect(sgGrid->currentIndex());
  const QPoint topLeft = sgGrid->viewport()->mapTo(sgGrid->parentWidget(), cell.topLeft());
  iTop = topLeft.y();
  iLeft = topLeft.x();
  iHeight = cell.height();
  iWidth = cell.width();
}

}  // namespace tessaloom
