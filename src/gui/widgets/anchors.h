#pragma once

#include <QFlags>

class QWidget;

namespace tessaloom {

enum class Anchor { Left = 1, Top = 2, Right = 4, Bottom = 8 };
Q_DECLARE_FLAGS(Anchors, Anchor)
Q_DECLARE_OPERATORS_FOR_FLAGS(Anchors)

// Keeps Control's present distance to each anchored side of its parent whenever the parent
// is resized: anchored to both sides of an axis it stretches, to the far side only it moves,
// to the near side only it stays, to neither its centre keeps its relative place. Call it
// once Control and its parent have their designed geometry.
void SetAnchors(QWidget* Control, Anchors Sides);

}  // namespace tessaloom
