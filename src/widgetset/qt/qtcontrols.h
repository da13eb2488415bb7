// The controls of controls.h on Qt widgets: each is the Qt widget itself, with the form's
// interface on it. QtApplication::Create makes them from the layout.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>

#include "controls.h"
#include "directoryedit.h"
#include "labelededit.h"
#include "stringgrid.h"

namespace tessaloom {

// What every control does the same way on a QWidget.
template <typename Widget, typename Interface>
class QtControl : public Widget, public Interface {
 public:
  using Widget::Widget;

  // Relative to the parent widget; for a child of a group box that is the client area, not the
  // box.
  TBounds Bounds() const override {
    const QRect g = this->geometry();
    return {g.x(), g.y(), g.width(), g.height()};
  }
  void SetBounds(const TBounds& B) override { this->setGeometry(B.Left, B.Top, B.Width, B.Height); }
  // Also false while a parent is disabled, even if the control itself was never switched off.
  bool Enabled() const override { return this->isEnabled(); }
  void SetEnabled(bool Enabled) override { this->setEnabled(Enabled); }
  // Asks for the control's own state: isVisible would be false for a control on a tab page at the
  // back or in a window not shown yet.
  bool Visible() const override { return !this->isHidden(); }
  void SetVisible(bool Visible) override {
    this->setVisible(Visible);
    // A control shown again comes to the front of its siblings, so one laid over another is not
    // covered by it.
    if (Visible) this->raise();
  }
  void SetFocus() override { this->setFocus(Qt::OtherFocusReason); }
};

// The form's top-level window. It has no parent widget, and its buttons are entered in
// DefaultButton and CancelButton by the code that creates them, so both stay null when the design
// names none.
class QtWindow final : public QtControl<QWidget, TWindow> {
 public:
  QtWindow();
  ~QtWindow() override;
  std::string Caption() const override { return windowTitle().toStdString(); }
  void SetCaption(const std::string& Caption) override {
    setWindowTitle(QString::fromStdString(Caption));
  }
  // Goes through closeEvent, so OnCloseQuery can still refuse.
  void Close() override { close(); }
  void SetTabOrder(const std::vector<TControl*>& Order) override;

  // Enter that no control took clicks DefaultButton (a focused button clicks itself); Esc
  // clicks CancelButton; each only while it can be clicked.
  QPushButton* DefaultButton = nullptr;
  // Not owned: the button is a child within this window.
  QPushButton* CancelButton = nullptr;

 protected:
  void closeEvent(QCloseEvent* Event) override;
  // Files dropped anywhere on the window go to OnDropPaths, before a control that takes
  // dropped text (an edit) can take them as text.
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
};

using QtPlainControl = QtControl<QWidget, TControl>;
// Its texts live in labels that QtApplication adds in the order of the design's columns; that
// order is the panel index.
class QtStatusBar final : public QtControl<QStatusBar, TStatusBar> {
 public:
  using QtControl::QtControl;
  std::string PanelText(int Panel) const override;
  void SetPanelText(int Panel, const std::string& Text) override;
  std::vector<QLabel*> panels;  // made from the design's columns
};

class QtProgressBar final : public QtControl<QProgressBar, TProgressBar> {
 public:
  explicit QtProgressBar(QWidget* Parent);
  void SetProgress(std::size_t Position, std::size_t Max) override;
  // The bar's range, so one step is a tenth of a percent of the whole.
  static constexpr int Steps = 1000;
};
using QtPanel = QtControl<QFrame, TControl>;

// Children must be created on Client and not on the box, or their designed coordinates would count
// from the frame's corner.
class QtGroupBox final : public QtControl<QGroupBox, TControl> {
 public:
  explicit QtGroupBox(QWidget* Parent);
  // Where its children go: inside the frame and below the title.
  QWidget* Client() const { return client; }

 private:
  // Made by the constructor without a size; PlaceClient in application.cpp sets that once the box
  // has its own.
  QWidget* client;
};

class QtPageControl final : public QtControl<QTabWidget, TPageControl> {
 public:
  using QtControl::QtControl;
  // Qt answers -1 while there are no pages.
  int ActivePageIndex() const override { return currentIndex(); }
  void SetActivePageIndex(int Index) override { setCurrentIndex(Index); }
};

class QtButton final : public QtControl<QPushButton, TButton> {
 public:
  explicit QtButton(QWidget* Parent);
};

// OnChange also follows SetChecked when that changes the state, so a handler that calls SetChecked
// can be entered again.
class QtCheckBox final : public QtControl<QCheckBox, TCheckBox> {
 public:
  explicit QtCheckBox(QWidget* Parent);
  bool Checked() const override { return isChecked(); }
  void SetChecked(bool Checked) override { setChecked(Checked); }
};

class QtLabel final : public QtControl<QLabel, TLabel> {
 public:
  using QtControl::QtControl;
  std::string Caption() const override { return text().toStdString(); }
  void SetCaption(const std::string& Caption) override;
};

// Labeled takes the designed rectangles and moves the caption along; this class adds the form's
// text access and events on top.
class QtLabeledEdit final : public QtControl<Labeled<QLineEdit>, TEdit> {
 public:
  QtLabeledEdit(const QString& Caption, const QRect& EditRect, const QRect& LabelRect,
                QWidget* Parent);
  std::string Text() const override { return text().toStdString(); }
  void SetText(const std::string& Text) override { setText(QString::fromStdString(Text)); }
};

class QtDirectoryEdit final : public QtControl<DirectoryEdit, TDirectoryEdit> {
 public:
  explicit QtDirectoryEdit(QWidget* Parent);
  std::string Text() const override { return text().toStdString(); }
  void SetText(const std::string& Text) override { setText(QString::fromStdString(Text)); }
};

class QtComboBox final : public QtControl<QComboBox, TComboBox> {
 public:
  explicit QtComboBox(QWidget* Parent);
  std::string Text() const override { return currentText().toStdString(); }
  // Changes the edit's text only; the list of items stays as it is.
  void SetText(const std::string& Text) override { setEditText(QString::fromStdString(Text)); }
  void Clear() override;
  void AddItem(const std::string& Item) override { addItem(QString::fromStdString(Item)); }
};

class QtChoiceBox final : public QtControl<Labeled<QComboBox>, TChoiceBox> {
 public:
  QtChoiceBox(const QString& Caption, const QRect& BoxRect, const QRect& LabelRect,
              QWidget* Parent);
  int ItemIndex() const override { return currentIndex(); }
  void SetItemIndex(int Index) override {
    // An index out of range selects the first item: 7 of 3 items gives 0. In an empty box nothing
    // can be selected and ItemIndex stays -1.
    setCurrentIndex(Index >= 0 && Index < count() ? Index : 0);
  }
};

// Joins the form's grid interface to StringGrid. Columns count from 0 but rows from 1, so a row is
// lowered by one wherever a model index is made.
class QtStringGrid final : public QtControl<StringGrid, TStringGrid> {
 public:
  QtStringGrid(const QStringList& Titles, int RowCount, bool Editable, QWidget* Parent);
  int ColCount() const override { return model()->columnCount(); }
  int ColWidth(int Col) const override { return columnWidth(Col); }
  void SetColWidth(int Col, int Width) override { setColumnWidth(Col, Width); }
  const TGridCells& Cells() const override { return StringGrid::Cells(); }
  // The base class is named in the call because the bare name would call this override again
  // without end; Cells, Col and Row do the same.
  void ChangeCells(const std::function<void(TGridCells&)>& Change) override {
    StringGrid::ChangeCells(Change);
  }
  int Col() const override { return StringGrid::Col(); }
  int Row() const override { return StringGrid::Row(); }
  void SetCurrentCell(int Col, int Row) override { setCurrentIndex(model()->index(Row - 1, Col)); }
  TBounds CellRect(int Col, int Row) const override;
};

// A list that holds no rows of its own: the model gets the form's row and hint callbacks together
// with a count.
class QtPreviewList final : public QtControl<ProportionalView, TPreviewList> {
 public:
  // Titles and Widths: the columns' titles and first widths.
  QtPreviewList(const QStringList& Titles, const std::vector<int>& Widths, QWidget* Parent);
  int ColCount() const override { return model()->columnCount(); }
  int ColWidth(int Col) const override { return columnWidth(Col); }
  void SetColWidth(int Col, int Width) override { ProportionalView::SetColWidth(Col, Width); }
  void ShowRows(std::size_t Count) override {
    // The callbacks are handed over at each call, so OnRow and OnRowHint must be assigned before
    // ShowRows; a later assignment takes effect with the next call.
    rows->Row = OnRow;
    rows->Hint = OnRowHint;
    rows->ShowRows(Count);
  }

 private:
  // The same object as model(), kept under its own type to spare a cast at each use.
  PreviewModel* rows;
};

// No widget, so it stands outside QtControl and has no bounds or visibility. Enabled turns false
// by itself once the single shot has fired.
class QtTimer final : public QTimer, public TTimer {
 public:
  QtTimer(int Interval, QObject* Parent);
  bool Enabled() const override { return isActive(); }
  void SetEnabled(bool Enabled) override;
  void Wake() override;
};

}  // namespace tessaloom
