#pragma once

#include "controls.h"
#include "layout.h"

namespace tessaloom {

// Saves the placement (Top, Left, Width, Height) of F's window to Cfg under the window's
// name; unless Only_Wnd, also that of every control on it (in creation order), else only
// of the controls whose Tag is 99, each under "<window>_<control>".
void WriteControlPlacement(const TBuiltWindow& F, bool Only_Wnd);
// Restores what WriteControlPlacement saved, each value applied before the next is read; a
// missing entry keeps the current value (and Cfg records it).
void ReadControlPlacement(const TBuiltWindow& F, bool Only_Wnd);

// The client area Window moved so that its frame (borders and title bar around it) lies
// wholly inside WorkArea, as little as it takes; its size kept unless the frame is larger
// than WorkArea, then shrunk to fit.
TBounds FitOnWorkArea(TBounds Window, const TBounds& WorkArea);

// The rectangle, in the coordinates of sgGrid's parent, that covers sgGrid's current cell.
void PositionCB(const TStringGrid* sgGrid, int& iTop, int& iLeft, int& iHeight, int& iWidth);

}  // namespace tessaloom
