#pragma once

#include "layout.h"

class QWidget;

namespace tessaloom {

// Keeps Control's present distance to each anchored side of its parent whenever the parent
// is resized: anchored to both sides of an axis it stretches, to the far side only it moves,
// to the near side only it stays, to neither its centre keeps its relative place. Call it
// once Control and its parent have their designed geometry.
void SetAnchors(QWidget* Control, TAnchors Sides);

}  // namespace tessaloom
