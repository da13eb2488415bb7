/*
 * Plays a GUI widget set in memory so that form code can be tested without a screen. Controls keep
 * their state in plain members, and methods that act as the user (clicking, typing, dropping,
 * closing) change that state and raise the form's handlers through the application object. Create
 * builds the controls from design records and must be given the window first, since it hands later
 * controls to that window to own. Time is a counter that timers compare themselves with, so they
 * fire while Advance runs and not by the real clock.
 */
#include "fakewidgetset.h"

#include <algorithm>
#include <utility>

namespace tessaloom::test {

void FakeWindow::SetBounds(const TBounds& B) {
  bounds = {B.Left, B.Top, std::max(B.Width, design.MinWidth),
            std::max(B.Height, design.MinHeight)};
}

// Starts from true, so the window closes unless an OnCloseQuery handler clears the flag.
void FakeWindow::UserClose() {
  bool canClose = true;
  app.Raise(OnCloseQuery, canClose);
  if (canClose) closed = true;
}

void FakeWindow::UserDrop(const std::vector<std::string>& Paths) {
  app.Raise(OnDropPaths, Paths);
}

std::vector<std::string> FakeStatusBar::Titles(const TControlDesign& Design) {
  std::vector<std::string> titles;
  for (const TColumnDesign& panel : Design.Columns) titles.emplace_back(panel.Title);
  return titles;
}

// Hidden buttons are passed over here, disabled ones by Click itself.
void FakeWindow::PressKey(bool Escape) {
  for (const auto& component : owned)
    if (auto* button = dynamic_cast<FakeButton*>(component.get()))
      if ((Escape ? button->Design().Cancel : button->Design().Default) && button->Visible())
        button->Click();
}

void FakeButton::Click() {
  if (enabled) app.Raise(OnClick);
}

// The new state is stored before OnChange, so the handler reads it; setting the same state again
// raises nothing.
void FakeCheckBox::SetChecked(bool Checked) {
  if (checked == Checked) return;
  checked = Checked;
  app.Raise(OnChange);
}

template <typename Interface>
void FakeEditOf<Interface>::SetText(const std::string& Text) {
  if (text == Text) return;
  text = Text;
  this->app.Raise(this->OnChange);
}

// Each byte goes to OnKeyPress first, and a handler swallows it by setting it to 0 or replaces it
// with another. Every edit passes through SetText and so raises its own OnChange: "ab\b" typed
// into an empty field gives "a", "ab", "a", three changes.
template <typename Interface>
void FakeEditOf<Interface>::Type(const std::string& Keys) {
  for (const char typed : Keys) {
    // Through unsigned char, since a byte above 127 could otherwise be negative and widen to a
    // huge code.
    char32_t key = static_cast<unsigned char>(typed);
    this->app.Raise(this->OnKeyPress, key);
    if (key == 0) continue;
    if (key == '\b') {
      if (!text.empty()) SetText(text.substr(0, text.size() - 1));
    } else {
      SetText(text + static_cast<char>(key));
    }
  }
}

// The template bodies are in this source file, so other files can link only to the kinds
// instantiated here.
template class FakeEditOf<TEdit>;
template class FakeEditOf<TDirectoryEdit>;

void FakeDirectoryEdit::ClickButton() {
  const std::string chosen = app.SelectDirectory(text);
  if (chosen.empty()) return;
  // Raised before SetText, so the handler still finds the old directory in the field.
  app.Raise(OnAcceptDirectory, chosen);
  SetText(chosen);
}

void FakeComboBox::Clear() {
  items.clear();
  text.clear();
}

void FakeComboBox::LoseFocus() {
  app.Raise(OnExit);
}

void FakeComboBox::PressEnter() {
  app.Raise(OnReturn);
}

void FakeComboBox::PressTab(bool Backward) {
  bool taken = false;
  app.Guard([&] { taken = OnTab && OnTab(Backward); });
  if (!taken) LoseFocus();
}

template <typename Interface>
void FakeGrid<Interface>::SetBounds(const TBounds& B) {
  // Compared before bounds is overwritten; a move without a change of size raises no OnResize.
  const bool resized = B.Width != this->bounds.Width || B.Height != this->bounds.Height;
  this->bounds = B;
  if (resized) this->app.Raise(this->OnResize);
}

template <typename Interface>
std::vector<int> FakeGrid<Interface>::DesignWidths(const TControlDesign& Design) {
  std::vector<int> widths;
  for (const TColumnDesign& column : Design.Columns) widths.push_back(column.Width);
  return widths;
}

template class FakeGrid<TStringGrid>;
template class FakeGrid<TPreviewList>;

void FakeStringGrid::ChangeCells(const std::function<void(TGridCells&)>& Change) {
  // Row 0 is the title, so the current row stays within 1 and the last row: row 5 in a grid cut to
  // 4 rows becomes 3. The inner max keeps the upper limit at 1 when only the title is left, as
  // std::clamp needs limits in order.
  const auto keepCurrent = [this] { row = std::clamp(row, 1, std::max(cells.RowCount() - 1, 1)); };
  try {
    Change(cells);
  } catch (...) {
    // Change may have removed rows before it threw.
    keepCurrent();
    throw;
  }
  keepCurrent();
}

// Rows of RowHeight under a title row of the same height, no scrolling.
TBounds FakeStringGrid::CellRect(int Col, int Row) const {
  int left = bounds.Left;
  for (int c = 0; c < Col; ++c) left += ColWidth(c);
  return {left, bounds.Top + Row * RowHeight, ColWidth(Col), RowHeight};
}

void FakeStringGrid::Click(int Col, int Row) {
  col = Col;
  row = Row;
  app.Raise(OnClick);
}

void FakeStringGrid::EditCell(int Col, int Row, const std::string& Text) {
  col = Col;
  row = Row;
  cells.SetCell(Col, Row, Text);
  app.Raise(OnEditingDone, Col, Row);
}

std::vector<std::string> FakeStringGrid::Rows() const {
  std::vector<std::string> rows;
  for (int r = 1; r < cells.RowCount(); ++r)
    rows.push_back(cells.Cell(0, r) + "|" + cells.Cell(1, r));
  return rows;
}

void FakePreviewList::ShowRows(std::size_t Count) {
  count = Count;
  ++shown;
}

std::vector<std::string> FakePreviewList::Rows() const {
  std::vector<std::string> rows;
  for (std::size_t i = 0; i < count; ++i) rows.push_back(Row(i).New);
  return rows;
}

std::string FakePreviewList::Drawn(std::size_t I) const {
  const TPreviewRow row = Row(I);
  return std::string(RowMarkSign(row.Mark)) + row.New;
}

void FakeChoiceBox::SetItemIndex(int Index) {
  // Replaced before the comparison: with 3 items and index 0, asking for 7 gives 0 and raises
  // nothing.
  if (Index < 0 || Index >= static_cast<int>(items.size())) Index = 0;
  if (index == Index) return;
  index = Index;
  app.Raise(OnChange);
}

void FakePreviewList::Type(char Key) {
  char32_t key = static_cast<unsigned char>(Key);
  app.Raise(OnKeyPress, key);
  // Records the key as typed, even if the handler turned it into another; 0 means it was taken.
  typedKeys += key == 0 ? "" : std::string(1, Key);
}

void FakeTimer::SetEnabled(bool Enabled) {
  enabled = Enabled;
  // Enabling a running timer again restarts its interval from the present clock.
  if (enabled) due = app.clock + interval;
}

TComponent* FakeApplication::Create(const TControlDesign& Design, TComponent*) {
  if (Design.Kind == TControlKind::Window) {
    // These hold plain pointers to the previous window's controls, which must not be found or
    // fired again.
    components.clear();
    timers.clear();
    focused = nullptr;
    window = new FakeWindow(*this, Design);
    components[std::string(Design.Name)] = window;
    return window;
  }
  std::unique_ptr<TComponent> made;
  switch (Design.Kind) {
    case TControlKind::StatusBar:
      made = std::make_unique<FakeStatusBar>(*this, Design);
      break;
    case TControlKind::ProgressBar:
      made = std::make_unique<FakeProgressBar>(*this, Design);
      break;
    case TControlKind::PageControl:
      made = std::make_unique<FakePageControl>(*this, Design);
      break;
    case TControlKind::Button:
      made = std::make_unique<FakeButton>(*this, Design);
      break;
    case TControlKind::CheckBox:
      made = std::make_unique<FakeCheckBox>(*this, Design);
      break;
    case TControlKind::Label:
      made = std::make_unique<FakeLabel>(*this, Design);
      break;
    case TControlKind::LabeledEdit:
      made = std::make_unique<FakeEdit>(*this, Design);
      break;
    case TControlKind::DirectoryEdit:
      made = std::make_unique<FakeDirectoryEdit>(*this, Design);
      break;
    case TControlKind::ComboBox:
      made = std::make_unique<FakeComboBox>(*this, Design);
      break;
    case TControlKind::StringGrid:
      made = std::make_unique<FakeStringGrid>(*this, Design);
      break;
    case TControlKind::ChoiceBox:
      made = std::make_unique<FakeChoiceBox>(*this, Design);
      break;
    case TControlKind::PreviewList:
      made = std::make_unique<FakePreviewList>(*this, Design);
      break;
    case TControlKind::Timer: {
      auto timer = std::make_unique<FakeTimer>(*this, Design);
      timers.push_back(timer.get());
      made = std::move(timer);
      break;
    }
    default:  // tab sheets, group boxes, panels
      made = std::make_unique<FakeContainer>(*this, Design);
      break;
  }
  // Taken before the move, which leaves made empty.
  TComponent* component = made.get();
  window->owned.push_back(std::move(made));
  components[std::string(Design.Name)] = component;
  return component;
}

int FakeApplication::Ask(const std::string& Text, const std::vector<std::string>& Buttons) {
  questions.push_back({Text, Buttons});
  // Without a prepared answer the result is -1; the question is recorded either way.
  if (answers.empty()) return -1;
  const int answer = answers.front();
  answers.erase(answers.begin());
  return answer;
}

void FakeApplication::ProcessMessages() {
  ++processed;
  // The hook is cleared before it runs, so it runs once even if it calls ProcessMessages itself.
  if (onProcessMessages) std::exchange(onProcessMessages, nullptr)();
  Advance(0);
}

std::tm FakeApplication::Now() {
  std::tm now{};
  now.tm_year = 2026 - 1900;
  now.tm_mon = 2;
  now.tm_mday = 4;
  now.tm_hour = 5;
  now.tm_min = 6;
  now.tm_sec = 7;
  return now;
}

// Fires due timers in order of time, those created first winning ties, with the clock set to each
// one's moment. A timer of 100 that its handler enables again fires at 100 and 200 in Advance(250)
// from 0, and the clock ends at 250.
void FakeApplication::Advance(long long Milliseconds) {
  const long long until = clock + Milliseconds;
  for (;;) {
    FakeTimer* next = nullptr;
    for (FakeTimer* timer : timers) {
      // The wake flag is cleared even on a disabled timer, so that wake is dropped and not kept
      // for later.
      if (timer->woken.exchange(false) && timer->enabled) timer->due = std::min(timer->due, clock);
      if (timer->enabled && timer->due <= until && (!next || timer->due < next->due)) next = timer;
    }
    if (!next) break;
    clock = std::max(clock, next->due);
    // Disabled before the handler runs, so that a handler enabling it again has the last word.
    next->enabled = false;
    Raise(next->OnTimer);
  }
  clock = until;
}

}  // namespace tessaloom::test
