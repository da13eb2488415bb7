#pragma once

class QTableView;
class QWidget;

namespace tessaloom {

// Saves F's position and size (Top, Left, Width, Height of F's frame-less geometry) to Cfg
// under F's object name; unless Only_Wnd, also those of every named control on F (depth
// first, in creation order), else only of the controls whose "Tag" property is 99.
void WriteControlPlacement(QWidget* F, bool Only_Wnd);
// Restores what WriteControlPlacement saved; a missing entry keeps the current value (and
// Cfg records it).
void ReadControlPlacement(QWidget* F, bool Only_Wnd);

// The rectangle, in the coordinates of sgGrid's parent, that covers sgGrid's current cell.
void PositionCB(const QTableView* sgGrid, int& iTop, int& iLeft, int& iHeight, int& iWidth);

}  // namespace tessaloom
