/*
 * Connects Qt's signals and events to the form's event fields. The constructors wire signals to
 * lambdas that go through Raise, which reads the field when the signal comes, so a handler can be
 * assigned after construction. Chosen keys and focus changes come through the hooks of events.h
 * instead. QtWindow stands above the controls: it filters the whole application for dropped files,
 * handles Enter and Esc that the controls left over, and silences hooks and signals before its
 * children are destroyed.
 */
#include "qtcontrols.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QTabBar>
#include <QToolButton>
#include <QUrl>
#include <algorithm>
#include <string>
#include <vector>

#include "events.h"

namespace tessaloom {

QtWindow::QtWindow() {
  setAcceptDrops(true);
  // Installed on the application, the filter sees a drag before the widget under the mouse does;
  // Qt drops it when the window is destroyed.
  QCoreApplication::instance()->installEventFilter(this);
}

QtWindow::~QtWindow() {
  // Nothing of the form runs while the controls go: a focus leaving a dying control, or a
  // queued resize, would reach handlers over controls already gone.
  qDeleteAll(findChildren<EventHook*>());
  // Blocked signals do not stop event filters, which is why the hooks are deleted first. The
  // children themselves are deleted after this body, by QWidget's destructor.
  for (QObject* child : findChildren<QObject*>()) child->blockSignals(true);
}

void QtWindow::SetTabOrder(const std::vector<TControl*>& Order) {
  // The page control takes part through its tab bar: a compound widget in setTabOrder
  // would bring its own pages' controls in again.
  // A directory edit's button comes right after its edit.
  std::vector<QWidget*> widgets;
  for (TControl* control : Order) {
    if (auto* pages = dynamic_cast<QTabWidget*>(control)) {
      widgets.push_back(pages->tabBar());
      continue;
    }
    widgets.push_back(dynamic_cast<QWidget*>(control));
    if (auto* edit = dynamic_cast<DirectoryEdit*>(control)) widgets.push_back(edit->Button());
  }
  // Links neighbours in pairs: an edit, a directory edit and a page control make four widgets
  // (edit, edit, button, tab bar) and three links. Fewer than two widgets leave the order as it
  // is.
  for (std::size_t i = 1; i < widgets.size(); ++i) setTabOrder(widgets[i - 1], widgets[i]);
}

// Qt passes a key up here when the focused control and its parents ignored it. A focused push
// button comes before DefaultButton, and when nothing was clicked the base class gets the key.
void QtWindow::keyPressEvent(QKeyEvent* Event) {
  const auto clickIfUsable = [](QAbstractButton* Button) {
    if (!Button || !Button->isVisible() || !Button->isEnabled()) return false;
    Button->click();
    return true;
  };
  bool clicked = false;
  switch (Event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget()))
        clicked = clickIfUsable(focused);
      else
        clicked = clickIfUsable(DefaultButton);
      break;
    case Qt::Key_Escape:
      clicked = clickIfUsable(CancelButton);
      break;
    default:
      break;
  }
  if (!clicked) QWidget::keyPressEvent(Event);
}

void QtWindow::closeEvent(QCloseEvent* Event) {
  // The handler gets this by reference and sets it to false to keep the window open; with no
  // handler the window closes.
  bool canClose = true;
  Raise(OnCloseQuery, canClose);
  if (canClose)
    Event->accept();
  else
    Event->ignore();
}

namespace {

// The local files a drag carries, in UTF-8; empty when it carries anything else.
std::vector<std::string> LocalPaths(const QMimeData* Data) {
  std::vector<std::string> paths;
  if (!Data || !Data->hasUrls()) return paths;
  for (const QUrl& url : Data->urls()) {
    // One entry that is no local file rejects the whole drag, so a mixed drop is never taken in
    // part.
    if (!url.isLocalFile()) return {};
    paths.push_back(QDir::toNativeSeparators(url.toLocalFile()).toStdString());
  }
  return paths;
}

}  // namespace

bool QtWindow::eventFilter(QObject* Watched, QEvent* Event) {
  const QEvent::Type type = Event->type();
  if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) return false;
  auto* widget = qobject_cast<QWidget*>(Watched);
  if (!widget || widget->window() != this) return false;
  // The drag events derive from QDropEvent, so the cast holds for all three types. DragEnter and
  // DragMove have to be accepted as well, or Qt delivers no Drop.
  auto* drop = static_cast<QDropEvent*>(Event);
  const std::vector<std::string> paths = LocalPaths(drop->mimeData());
  if (paths.empty()) return false;
  drop->acceptProposedAction();
  if (type == QEvent::Drop) Raise(OnDropPaths, paths);
  return true;
}

// Panels count from 0. An index out of range throws std::out_of_range, a negative one too, since
// the cast makes it huge.
std::string QtStatusBar::PanelText(int Panel) const {
  return panels.at(static_cast<std::size_t>(Panel))->text().toStdString();
}

void QtStatusBar::SetPanelText(int Panel, const std::string& Text) {
  panels.at(static_cast<std::size_t>(Panel))->setText(QString::fromStdString(Text));
}

QtProgressBar::QtProgressBar(QWidget* Parent) : QtControl(Parent) {
  setRange(0, Steps);
  setValue(0);
  setTextVisible(false);
}

// The share is scaled to Steps: 3 of 4 gives 0.75 * 1000 = 750. A Position beyond Max counts as
// Max, and a Max of 0 shows an empty bar instead of dividing by zero.
void QtProgressBar::SetProgress(std::size_t Position, std::size_t Max) {
  // Counts beyond int: shown in steps of the whole.
  setValue(Max == 0 ? 0
                    : static_cast<int>(static_cast<double>(std::min(Position, Max)) / Max * Steps));
}

QtGroupBox::QtGroupBox(QWidget* Parent) : QtControl(Parent), client(new QWidget(this)) {}

QtButton::QtButton(QWidget* Parent) : QtControl(Parent) {
  connect(this, &QPushButton::clicked, this, [this] { Raise(OnClick); });
}

QtCheckBox::QtCheckBox(QWidget* Parent) : QtControl(Parent) {
  // Signal toggled comes with a change of state, whether by the user or by SetChecked.
  connect(this, &QCheckBox::toggled, this, [this] { Raise(OnChange); });
}

void QtLabel::SetCaption(const std::string& Caption) {
  setText(QString::fromStdString(Caption));
  // No layout sizes the label, so a longer caption would be cut off at the old width.
  adjustSize();
}

QtLabeledEdit::QtLabeledEdit(const QString& Caption, const QRect& EditRect, const QRect& LabelRect,
                             QWidget* Parent)
    : QtControl(Caption, EditRect, LabelRect, Parent) {
  // Unlike textEdited, textChanged also comes when SetText changes the text, so OnChange must
  // expect changes made by the program.
  connect(this, &QLineEdit::textChanged, this, [this] { Raise(OnChange); });
  HookKeyPress(this, &this->OnKeyPress);
}

QtChoiceBox::QtChoiceBox(const QString& Caption, const QRect& BoxRect, const QRect& LabelRect,
                         QWidget* Parent)
    : QtControl(Caption, BoxRect, LabelRect, Parent) {
  connect(this, &QComboBox::currentIndexChanged, this, [this] { Raise(OnChange); });
}

// Qt runs the filter installed last first, so the hook for Enter and F4 has to be installed after
// HookKeyPress. A chosen directory raises OnAcceptDirectory and then, if the text differs,
// OnChange.
QtDirectoryEdit::QtDirectoryEdit(QWidget* Parent) : QtControl(Parent) {
  connect(this, &DirectoryEdit::AcceptDirectory, this,
          [this](const QString& Value) { Raise(OnAcceptDirectory, Value.toStdString()); });
  connect(this, &QLineEdit::textChanged, this, [this] { Raise(OnChange); });
  HookKeyPress(this, &this->OnKeyPress);
  // Enter or F4 opens the dialog, as the button does: before the key filter, which takes
  // every typed key.
  InstallEventHook(this, [this](QEvent* Event) {
    if (Event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(Event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_F4) return false;
    RunDialog();
    return true;
  });
}

QtComboBox::QtComboBox(QWidget* Parent) : QtControl(Parent) {
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);
  // A placeholder is taken only when chosen from the list, never completed from what is
  // typed: "%" typed stays "%" when the box is left.
  setCompleter(nullptr);
  // An editable combo box is the focus proxy of its line edit and receives the keys for it, so
  // hooks on the box itself are enough.
  HookExit(this, &this->OnExit);
  HookTab(this, &this->OnTab);
  HookReturn(this, &this->OnReturn);
}

void QtComboBox::Clear() {
  clear();
  clearEditText();
}

QtStringGrid::QtStringGrid(const QStringList& Titles, int RowCount, bool Editable, QWidget* Parent)
    : QtControl(Titles, RowCount, Editable, Parent) {
  connect(this, &StringGrid::clicked, this, [this] { Raise(OnClick); });
  connect(this, &StringGrid::EditingDone, this,
          [this](int Col, int Row) { Raise(OnEditingDone, Col, Row); });
  connect(this, &GridView::Resized, this, [this] { Raise(OnResize); });
}

// Rows count from 1 here, so Row 1 is model row 0. The result is in the parent's coordinates, the
// same as Bounds, so another control can be laid over the cell.
TBounds QtStringGrid::CellRect(int Col, int Row) const {
  const QRect cell = visualRect(model()->index(Row - 1, Col));
  const QPoint topLeft = viewport()->mapTo(parentWidget(), cell.topLeft());
  return {topLeft.x(), topLeft.y(), cell.width(), cell.height()};
}

QtPreviewList::QtPreviewList(const QStringList& Titles, const std::vector<int>& Widths,
                             QWidget* Parent)
    : QtControl(new PreviewModel(Titles, nullptr), Widths, Parent),
      rows(static_cast<PreviewModel*>(model())) {
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  connect(this, &GridView::Resized, this, [this] { Raise(OnResize); });
  HookKeyPress(this, &this->OnKeyPress);
}

QtTimer::QtTimer(int Interval, QObject* Parent) : QTimer(Parent) {
  // Fires once per start; a handler that wants another tick has to enable the timer again.
  setSingleShot(true);
  setInterval(Interval);
  connect(this, &QTimer::timeout, this, [this] { Raise(OnTimer); });
}

void QtTimer::SetEnabled(bool Enabled) {
  // Enabling a running timer starts its interval over.
  if (Enabled)
    start();
  else
    stop();
}

void QtTimer::Wake() {
  // Queued to the timer's thread; dropped if the timer is gone by then.
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Wake brings a pending tick forward and never adds one. Of two queued calls the second
        // finds the timer stopped and does nothing, unless the handler has enabled it again.
        if (!isActive()) return;
        // Stopped before the handler runs, so the same tick does not come twice and the handler
        // can start the timer anew.
        stop();
        Raise(OnTimer);
      },
      Qt::QueuedConnection);
}

}  // namespace tessaloom
