#pragma once

#include <QString>

class QWidget;

namespace tessaloom {

// The window's modal dialogs, behind one seam so tests answer them without blocking.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // A message box with an OK button showing Text and nothing else.
  virtual void ShowMessage(const QString& Text) = 0;
  // The chosen directory, or an empty text when the dialog was cancelled. Hidden
  // directories are not offered.
  virtual QString SelectDirectory(QWidget* Parent, const QString& Start) = 0;
};

// The dialogs in use: Qt's own unless SetAppDialogs installed others.
Dialogs& AppDialogs();
// Installs Replacement (not owned); nullptr goes back to Qt's dialogs.
void SetAppDialogs(Dialogs* Replacement);

}  // namespace tessaloom
