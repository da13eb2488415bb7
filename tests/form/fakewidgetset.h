// A widget set without a screen, for the form's tests: every control keeps its state in
// memory, the tests act as the user (click, type, pick a directory), and the timers run on
// a clock the test moves forward. Events go through TApplication::Guard as in a real
// widget set.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "controls.h"
#include "layout.h"

namespace tessaloom::test {

class FakeApplication;

class FakeFocus {
 public:
  virtual ~FakeFocus() = default;
  // The focus moved on from this control.
  virtual void LoseFocus() {}
};

// TControl's state, on top of Interface.
template <typename Interface>
class Fake : public Interface, public FakeFocus {
 public:
  Fake(FakeApplication& App, const TControlDesign& Design)
      : app(App), design(Design), bounds(Design.Bounds), visible(Design.Visible) {}

  TBounds Bounds() const override { return bounds; }
  void SetBounds(const TBounds& B) override { bounds = B; }
  bool Enabled() const override { return enabled; }
  void SetEnabled(bool Enabled) override { enabled = Enabled; }
  bool Visible() const override { return visible; }
  void SetVisible(bool Visible) override { visible = Visible; }
  void SetFocus() override;

  const TControlDesign& Design() const { return design; }

 protected:
  FakeApplication& app;
  const TControlDesign& design;
  TBounds bounds;
  bool enabled = true, visible;
};

class FakeWindow final : public Fake<TWindow> {
 public:
  using Fake::Fake;
  void SetBounds(const TBounds& B) override;  // keeps the minimum size
  std::string Caption() const override { return caption; }
  void SetCaption(const std::string& Caption) override { caption = Caption; }
  void Close() override { closed = true; }
  // The user closes the window by its close box: OnCloseQuery decides.
  void UserClose();
  // The user drops Paths on the window.
  void UserDrop(const std::vector<std::string>& Paths);
  void SetTabOrder(const std::vector<TControl*>& Order) override { tabOrder = Order; }
  // Enter (Esc when Escape) pressed where no control takes it: the designed default (cancel)
  // button is clicked while it is shown and enabled.
  void PressKey(bool Escape);

  std::string caption{design.Caption};
  bool closed = false;
  std::vector<TControl*> tabOrder;
  std::vector<std::unique_ptr<TComponent>> owned;  // everything on the window
};

using FakeContainer = Fake<TControl>;

class FakeStatusBar final : public Fake<TStatusBar> {
 public:
  using Fake::Fake;
  std::string PanelText(int Panel) const override { return panels.at(std::size_t(Panel)); }
  void SetPanelText(int Panel, const std::string& Text) override {
    panels.at(std::size_t(Panel)) = Text;
  }
  std::vector<std::string> panels = Titles(design);

 private:
  static std::vector<std::string> Titles(const TControlDesign& Design);
};

class FakeProgressBar final : public Fake<TProgressBar> {
 public:
  using Fake::Fake;
  void SetProgress(std::size_t Position, std::size_t Max) override {
    position = Position;
    max = Max;
    ++updates;
  }
  std::size_t position = 0, max = 0;
  int updates = 0;
};

class FakePageControl final : public Fake<TPageControl> {
 public:
  using Fake::Fake;
  int ActivePageIndex() const override { return active; }
  void SetActivePageIndex(int Index) override { active = Index; }
  int active = 0;
};

class FakeButton final : public Fake<TButton> {
 public:
  using Fake::Fake;
  void Click();
};

class FakeCheckBox final : public Fake<TCheckBox> {
 public:
  using Fake::Fake;
  bool Checked() const override { return checked; }
  void SetChecked(bool Checked) override;
  void Click() { SetChecked(!checked); }
  bool checked = false;
};

class FakeLabel final : public Fake<TLabel> {
 public:
  using Fake::Fake;
  std::string Caption() const override { return caption; }
  void SetCaption(const std::string& Caption) override {
    caption = Caption;
    captions.push_back(Caption);
  }
  std::string caption{design.Caption};
  std::vector<std::string> captions;  // every caption set, in order
};

template <typename Interface>
class FakeEditOf : public Fake<Interface> {
 public:
  using Fake<Interface>::Fake;
  std::string Text() const override { return text; }
  void SetText(const std::string& Text) override;
  // Types Keys (ASCII) one by one, each going through OnKeyPress first.
  void Type(const std::string& Keys);
  std::string text;
};

using FakeEdit = FakeEditOf<TEdit>;

class FakeDirectoryEdit final : public FakeEditOf<TDirectoryEdit> {
 public:
  using FakeEditOf::FakeEditOf;
  // A click on the "..." button: the directory dialog, then the choice.
  void ClickButton();
};

class FakeComboBox final : public Fake<TComboBox> {
 public:
  using Fake::Fake;
  std::string Text() const override { return text; }
  void SetText(const std::string& Text) override { text = Text; }
  void Clear() override;
  void AddItem(const std::string& Item) override { items.push_back(Item); }
  void LoseFocus() override;
  // Tab pressed in the box: the form takes it, or the focus goes on (an exit).
  void PressTab(bool Backward = false);
  // Enter pressed in the box.
  void PressEnter();
  // Picks item Index from the list.
  void Pick(std::size_t Index) { text = items.at(Index); }
  std::string text{design.Caption};
  std::vector<std::string> items{design.Items.begin(), design.Items.end()};
};

template <typename Interface>
class FakeGrid : public Fake<Interface> {
 public:
  using Fake<Interface>::Fake;
  // A new size raises OnResize.
  void SetBounds(const TBounds& B) override;
  int ColWidth(int Col) const override { return widths.at(static_cast<std::size_t>(Col)); }
  void SetColWidth(int Col, int Width) override {
    widths.at(static_cast<std::size_t>(Col)) = Width;
  }
  std::vector<int> widths = DesignWidths(this->design);

 private:
  static std::vector<int> DesignWidths(const TControlDesign& Design);
};

class FakeStringGrid final : public FakeGrid<TStringGrid> {
 public:
  static constexpr int RowHeight = 20;
  using FakeGrid::FakeGrid;
  int ColCount() const override { return cells.ColCount(); }
  const TGridCells& Cells() const override { return cells; }
  void ChangeCells(const std::function<void(TGridCells&)>& Change) override;
  int Col() const override { return col; }
  int Row() const override { return row; }
  void SetCurrentCell(int Col, int Row) override {
    col = Col;
    row = Row;
  }
  TBounds CellRect(int Col, int Row) const override;

  // A click on cell (Col, Row), which becomes the current cell.
  void Click(int Col, int Row);
  // Cell (Col, Row) edited in place to Text.
  void EditCell(int Col, int Row, const std::string& Text);
  // Each data row as "column 0|column 1".
  std::vector<std::string> Rows() const;

  TGridCells cells{static_cast<int>(design.Columns.size()), design.RowCount};
  int col = 0, row = 1;
};

class FakePreviewList final : public FakeGrid<TPreviewList> {
 public:
  using FakeGrid::FakeGrid;
  int ColCount() const override { return 2; }
  void ShowRows(std::size_t Count) override;
  // The rows as shown: each one's new name.
  std::vector<std::string> Rows() const;
  // Row I as drawn: the row OnRow gives, and its new name with its mark's sign first.
  TPreviewRow Row(std::size_t I) const { return OnRow ? OnRow(I) : TPreviewRow{}; }
  std::string Drawn(std::size_t I) const;
  TRowMark Mark(std::size_t I) const { return Row(I).Mark; }
  std::string Hint(std::size_t I) const { return OnRowHint ? OnRowHint(I) : ""; }
  void Type(char Key);  // a key typed while the preview has the focus

  std::size_t count = 0;
  int shown = 0;          // ShowRows calls
  std::string typedKeys;  // what typing passed on to the preview
};

class FakeChoiceBox final : public Fake<TChoiceBox> {
 public:
  using Fake::Fake;
  int ItemIndex() const override { return index; }
  void SetItemIndex(int Index) override;
  // The user picks item Index.
  void Pick(int Index) { SetItemIndex(Index); }
  std::vector<std::string> items{design.Items.begin(), design.Items.end()};
  int index = 0;
};

class FakeTimer final : public TTimer {
 public:
  FakeTimer(FakeApplication& App, const TControlDesign& Design)
      : app(App), interval(Design.Interval) {}
  bool Enabled() const override { return enabled; }
  void SetEnabled(bool Enabled) override;
  void Wake() override { woken = true; }

  FakeApplication& app;
  const int interval;
  bool enabled = false;
  long long due = 0;               // on the application's clock
  std::atomic<bool> woken{false};  // due at the next Advance, when enabled
};

class FakeApplication : public TApplication {
 public:
  TComponent* Create(const TControlDesign& Design, TComponent* Parent) override;
  int Run(TWindow&) override { return 0; }
  std::vector<std::string> Arguments() const override { return {}; }
  // Runs the timers that are due now.
  void ProcessMessages() override;
  void MessageBox(const std::string& Text, TMessageKind Kind) override {
    messages.push_back(Text);
    messageKinds.push_back(Kind);
  }
  // Records the question; answers with the front of answers (-1 when it is empty).
  int Ask(const std::string& Text, const std::vector<std::string>& Buttons) override;
  void ShowList(const std::string& Title, const std::string& Text,
                const std::vector<std::string>& Lines) override {
    lists.push_back({Title, Text, Lines});
  }
  std::string SelectDirectory(const std::string&) override { return nextDirectory; }
  TBounds WorkArea() override { return workArea; }
  std::tm Now() override;

  // Moves the clock forward, running each timer when it falls due.
  void Advance(long long Milliseconds);

  // The control of the last window built, by its designed name.
  template <typename T>
  T& Get(const std::string& Name) const {
    T* control = dynamic_cast<T*>(components.at(Name));
    if (!control) throw std::logic_error(Name + " is not of the type asked for");
    return *control;
  }

  // Raises Handler with Args inside Guard; an unassigned event does nothing.
  template <typename Event, typename... Args>
  void Raise(const Event& Handler, Args&&... args) {
    if (Handler) Guard([&] { Handler(std::forward<Args>(args)...); });
  }

  long long clock = 0;  // milliseconds
  std::vector<std::string> messages;
  std::vector<TMessageKind> messageKinds;  // of each message
  struct Question {
    std::string Text;
    std::vector<std::string> Buttons;
  };
  std::vector<Question> questions;
  std::vector<int> answers;  // given to the questions in turn
  struct List {
    std::string Title, Text;
    std::vector<std::string> Lines;
  };
  std::vector<List> lists;
  TBounds workArea{0, 0, 1280, 1024};
  std::string nextDirectory;
  int processed = 0;  // ProcessMessages calls
  // What the user does while the window lets messages through (a click), before the timers.
  std::function<void()> onProcessMessages;
  FakeFocus* focused = nullptr;
  std::vector<FakeTimer*> timers;

 private:
  FakeWindow* window = nullptr;
  std::map<std::string, TComponent*, std::less<>> components;
};

template <typename Interface>
void Fake<Interface>::SetFocus() {
  FakeFocus* previous = std::exchange(app.focused, this);
  if (previous && previous != this) previous->LoseFocus();
}

}  // namespace tessaloom::test
