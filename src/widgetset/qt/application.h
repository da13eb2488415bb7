#pragma once

#include <QApplication>

#include "controls.h"

namespace tessaloom {

// The Qt widget set: builds the designed controls as Qt widgets and runs Qt's event loop.
// One exists at a time; tests derive from it to answer the dialogs.
class QtApplication : public TApplication {
 public:
  QtApplication(int argc, char** argv);
  ~QtApplication() override;
  static QtApplication& Instance();

  TComponent* Create(const TControlDesign& Design, TComponent* Parent) override;
  int Run(TWindow& Window) override;
  void ProcessMessages() override;
  void MessageBox(const std::string& Text, TMessageKind Kind) override;
  int Ask(const std::string& Text, const std::vector<std::string>& Buttons) override;
  void ShowList(const std::string& Title, const std::string& Text,
                const std::vector<std::string>& Lines) override;
  std::string SelectDirectory(const std::string& Start) override;
  TBounds WorkArea() override;
  std::vector<std::string> Arguments() const override;

 private:
  int argCount;  // QApplication keeps a reference to it
  QApplication application;
};

}  // namespace tessaloom
