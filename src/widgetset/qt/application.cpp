/*
 * Turns control designs into Qt widgets and passes the form's requests for dialogs, the event loop
 * and the command line on to Qt. Create is the builder: ClientOf finds the widget to build on,
 * CreateWidget makes the object for the kind, and Create then adds what the kinds share, such as
 * name, geometry, font and anchors. A parent has to be created before its children. The one
 * running application is kept in a pointer that the constructor sets and the destructor clears;
 * event code reaches it through Instance.
 */
#include "application.h"

#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QListWidget>
#include <QMessageBox>
#include <QScreen>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "anchors.h"
#include "layout.h"
#include "qtcontrols.h"

namespace tessaloom {

namespace {

QtApplication* instance = nullptr;

// DejaVu Sans, narrowed: every caption fits the box it was designed for.
QFont WindowFont() {
  // The size is in pixels, not points, so the text keeps step with bounds that are in pixels too.
  // A stretch of 85 narrows the glyphs to 85 percent of their normal width.
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(10);
  font.setStretch(85);
  return font;
}

// The largest size of Font whose rendering of Label's text fills Label's box.
QFont FontToFill(QFont Font, const QLabel* Label) {
  // Tries sizes downward from the label's height, so the first that fits is the largest: 20, 19,
  // 18 and so on for a height of 20. If none fits it ends at 2; a height of 1 or less leaves
  // Font's size as it came. The label must have its geometry by now.
  for (int pixels = Label->height(); pixels > 1; --pixels) {
    Font.setPixelSize(pixels);
    const QFontMetrics metrics(Font);
    if (metrics.horizontalAdvance(Label->text()) <= Label->width() &&
        metrics.height() <= Label->height())
      break;
  }
  return Font;
}

QString Text(std::string_view Text) {
  return QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size()));
}

QRect Rect(const TBounds& B) {
  return {B.Left, B.Top, B.Width, B.Height};
}

// The titles of the designed columns.
QStringList Titles(const TControlDesign& Design) {
  QStringList titles;
  for (const TColumnDesign& column : Design.Columns) titles << Text(column.Title);
  return titles;
}

// Where the children of Parent go.
QWidget* ClientOf(TComponent* Parent) {
  // The group box is tested first because it is a QWidget too, and the plain cast would put the
  // children on its frame. A null Parent, as for a window, gives null.
  if (auto* box = dynamic_cast<QtGroupBox*>(Parent)) return box->Client();
  return dynamic_cast<QWidget*>(Parent);
}

// The client area of a group box: the designed coordinates of its children are relative
// to it, inside the frame and below the caption.
void PlaceClient(QtGroupBox* Box) {
  constexpr int Border = 2, Caption = 16;
  // The box needs its own geometry first. A box of 200 by 100 gets a client at (2, 16) of 196 by
  // 82: 200 - 4 across, 100 - 16 - 2 down.
  Box->Client()->setGeometry(Border, Caption, Box->width() - 2 * Border,
                             Box->height() - Caption - Border);
  SetAnchors(Box->Client(), akLeft | akTop | akRight | akBottom);
}

// Does what is special to each kind and leaves the rest to Create. Parent becomes the owner of the
// widget, except for a window, which ignores it.
QWidget* CreateWidget(const TControlDesign& Design, QWidget* Parent) {
  const QString caption = Text(Design.Caption);
  switch (Design.Kind) {
    case TControlKind::Window: {
      auto* window = new QtWindow;
      window->setWindowTitle(caption);
      window->setFont(WindowFont());
      window->setMinimumSize(Design.MinWidth, Design.MinHeight);
      return window;
    }
    case TControlKind::StatusBar: {
      auto* bar = new QtStatusBar(Parent);
      for (const TColumnDesign& panel : Design.Columns) {
        auto* text = new QLabel(Text(panel.Title), bar);
        // The fixed width keeps the neighbouring panels in place when a text changes.
        text->setFixedWidth(panel.Width);
        bar->addWidget(text);
        bar->panels.push_back(text);
      }
      return bar;
    }
    case TControlKind::ProgressBar:
      return new QtProgressBar(Parent);
    case TControlKind::PageControl:
      return new QtPageControl(Parent);
    case TControlKind::TabSheet: {
      auto* sheet = new QtPlainControl(Parent);
      // Create sets no geometry on a tab sheet, so the designed size is given here, before any
      // child is anchored to it.
      sheet->resize(Design.Bounds.Width, Design.Bounds.Height);
      static_cast<QTabWidget*>(Parent)->addTab(sheet, caption);
      return sheet;
    }
    case TControlKind::GroupBox: {
      auto* box = new QtGroupBox(Parent);
      box->setTitle(caption);
      return box;
    }
    case TControlKind::Panel: {
      auto* panel = new QtPanel(Parent);
      panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
      return panel;
    }
    case TControlKind::Button: {
      auto* button = new QtButton(Parent);
      button->setText(caption);
      // A status bar's buttons fit its panels: no style's minimum button width there.
      if (qobject_cast<QStatusBar*>(Parent))
        button->setStyleSheet(QStringLiteral("QPushButton { padding: 1px 4px; }"));
      if (Design.Default || Design.Cancel) {
        // The cast is unchecked: a default or cancel button must stand on a QtWindow. A button
        // marked as both becomes DefaultButton only.
        auto* window = static_cast<QtWindow*>(Parent->window());
        (Design.Default ? window->DefaultButton : window->CancelButton) = button;
        // Qt itself ties Enter to a default button only in a QDialog; in this window
        // QtWindow::keyPressEvent does the clicking.
        button->setDefault(Design.Default);
      }
      if (!Design.ShortCut.empty()) {
        // Window-wide: the chord clicks the button while it can be clicked.
        auto* shortcut = new QShortcut(QKeySequence(Text(Design.ShortCut)), Parent->window());
        shortcut->setContext(Qt::WindowShortcut);
        // The button is the connection's context, so the connection ends with it. On a tab page
        // that is not in front isVisible is false and the chord does nothing.
        QObject::connect(shortcut, &QShortcut::activated, button, [button] {
          if (button->isVisible() && button->isEnabled()) button->click();
        });
      }
      return button;
    }
    case TControlKind::CheckBox: {
      auto* box = new QtCheckBox(Parent);
      box->setText(caption);
      return box;
    }
    case TControlKind::Label:
      return new QtLabel(caption, Parent);
    case TControlKind::LabeledEdit:
      return new QtLabeledEdit(caption, Rect(Design.Bounds), Rect(Design.LabelBounds), Parent);
    case TControlKind::DirectoryEdit:
      return new QtDirectoryEdit(Parent);
    case TControlKind::ComboBox: {
      auto* combo = new QtComboBox(Parent);
      for (std::string_view item : Design.Items) combo->addItem(Text(item));
      // Comes after the items, because the first item added to an empty combo box becomes current
      // and puts its text into the edit; the caption then replaces it.
      combo->setEditText(caption);
      return combo;
    }
    case TControlKind::ChoiceBox: {
      auto* box = new QtChoiceBox(caption, Rect(Design.Bounds), Rect(Design.LabelBounds), Parent);
      for (std::string_view item : Design.Items) box->addItem(Text(item));
      return box;
    }
    case TControlKind::StringGrid: {
      auto* grid = new QtStringGrid(Titles(Design), Design.RowCount, Design.Editable, Parent);
      // The first column's designed width serves as the default for all columns; at throws if the
      // design has none.
      grid->horizontalHeader()->setDefaultSectionSize(Design.Columns.at(0).Width);
      return grid;
    }
    case TControlKind::PreviewList: {
      std::vector<int> widths;
      for (const TColumnDesign& column : Design.Columns) widths.push_back(column.Width);
      return new QtPreviewList(Titles(Design), widths, Parent);
    }
    case TControlKind::Timer:
      break;
  }
  return nullptr;
}

}  // namespace

// The pointer is set once the QApplication member stands, and the destructor's body clears it
// before that member goes.
QtApplication::QtApplication(int argc, char** argv) : argCount(argc), application(argCount, argv) {
  instance = this;
}

QtApplication::~QtApplication() {
  instance = nullptr;
}

QtApplication& QtApplication::Instance() {
  return *instance;
}

// Parent is null for a window. The order matters: the client area and the fitted font read the
// widget's size, and anchors start from the designed geometry, so the geometry is set before them.
// The final cast from QWidget to TComponent works because the control classes inherit both.
TComponent* QtApplication::Create(const TControlDesign& Design, TComponent* Parent) {
  if (Design.Kind == TControlKind::Timer) {
    auto* timer = new QtTimer(Design.Interval, dynamic_cast<QObject*>(Parent));
    timer->setObjectName(Text(Design.Name));
    return timer;
  }
  QWidget* widget = CreateWidget(Design, ClientOf(Parent));
  widget->setObjectName(Text(Design.Name));
  if (auto* directory = dynamic_cast<DirectoryEdit*>(widget))
    directory->Button()->setObjectName(Text(Design.Name) + QStringLiteral("Button"));
  if (Design.Kind != TControlKind::TabSheet) widget->setGeometry(Rect(Design.Bounds));
  if (auto* box = dynamic_cast<QtGroupBox*>(widget)) PlaceClient(box);
  if (auto* label = dynamic_cast<QLabel*>(widget); label && !Design.FontName.empty()) {
    QFont font = WindowFont();
    font.setFamily(Text(Design.FontName));
    label->setFont(FontToFill(font, label));
  }
  if (!Design.Hint.empty()) widget->setToolTip(Text(Design.Hint));
  // ClickFocus takes the control out of the Tab chain, while a click or SetFocus can still give it
  // the focus.
  if (!Design.TabStop) widget->setFocusPolicy(Qt::ClickFocus);
  // An explicit hide lasts when the parent is shown later; without it the child would appear along
  // with the parent.
  if (!Design.Visible) widget->hide();
  const bool placedByParent =
      Design.Kind == TControlKind::Window || Design.Kind == TControlKind::TabSheet;
  // Keeping its place at the left and top is what a Qt child does by itself, so that case needs no
  // SetAnchors.
  if (!placedByParent && Design.Anchors != (akLeft | akTop)) SetAnchors(widget, Design.Anchors);
  return dynamic_cast<TComponent*>(widget);
}

int QtApplication::Run(TWindow& Window) {
  dynamic_cast<QWidget&>(Window).show();
  return QApplication::exec();
}

// Handlers may run inside this call, so a caller in a long task must expect form events to arrive
// before it returns.
void QtApplication::ProcessMessages() {
  QCoreApplication::processEvents();
}

void QtApplication::MessageBox(const std::string& Text, TMessageKind Kind) {
  QMessageBox box(Kind == TMessageKind::Warning ? QMessageBox::Warning : QMessageBox::Critical,
                  QApplication::applicationDisplayName(), QString::fromStdString(Text),
                  QMessageBox::Ok, QApplication::activeWindow());
  box.exec();
}

// Returns the position in Buttons of the one clicked, whatever order the platform shows them in:
// the last of three gives 2. The result is -1 when the clicked button is not among them, as with
// an empty Buttons.
int QtApplication::Ask(const std::string& Text, const std::vector<std::string>& Buttons) {
  QMessageBox box(QMessageBox::Question, QApplication::applicationDisplayName(),
                  QString::fromStdString(Text), QMessageBox::NoButton,
                  QApplication::activeWindow());
  std::vector<QAbstractButton*> buttons;
  for (const std::string& caption : Buttons)
    buttons.push_back(box.addButton(QString::fromStdString(caption), QMessageBox::ActionRole));
  if (!buttons.empty()) box.setDefaultButton(static_cast<QPushButton*>(buttons.front()));
  box.exec();
  const auto chosen = std::find(buttons.begin(), buttons.end(), box.clickedButton());
  return chosen == buttons.end() ? -1 : static_cast<int>(chosen - buttons.begin());
}

void QtApplication::ShowList(const std::string& Title, const std::string& Text,
                             const std::vector<std::string>& Lines) {
  QDialog dialog(QApplication::activeWindow());
  dialog.setWindowTitle(QString::fromStdString(Title));
  dialog.resize(640, 360);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel(QString::fromStdString(Text), &dialog));
  auto* list = new QListWidget(&dialog);
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  for (const std::string& line : Lines) list->addItem(QString::fromStdString(line));
  layout->addWidget(list);
  const auto copy = [](const QList<QListWidgetItem*>& Items) {
    QStringList lines;
    for (const QListWidgetItem* item : Items) lines << item->text();
    QGuiApplication::clipboard()->setText(lines.join(u'\n') + u'\n');
  };
  // By itself a QListWidget copies just its current item; the shortcut takes the key first and
  // copies the whole selection.
  auto* copySelected = new QShortcut(QKeySequence::Copy, list);
  QObject::connect(copySelected, &QShortcut::activated, list,
                   [list, copy] { copy(list->selectedItems()); });
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
  QPushButton* copyAll = buttons->addButton(QStringLiteral("Copy"), QDialogButtonBox::ActionRole);
  // A null QString is contained in every text, so the search returns all items.
  QObject::connect(copyAll, &QPushButton::clicked, list,
                   [list, copy] { copy(list->findItems(QString(), Qt::MatchContains)); });
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  layout->addWidget(buttons);
  dialog.exec();
}

// A cancelled dialog gives an empty string, which DirectoryEdit::RunDialog tests for.
std::string QtApplication::SelectDirectory(const std::string& Start) {
  return QFileDialog::getExistingDirectory(QApplication::activeWindow(), QString(),
                                           QString::fromStdString(Start), QFileDialog::ShowDirsOnly)
      .toStdString();
}

TBounds QtApplication::WorkArea() {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  return {area.x(), area.y(), area.width(), area.height()};
}

std::vector<std::string> QtApplication::Arguments() const {
  std::vector<std::string> arguments;
  const QStringList all = QCoreApplication::arguments();
  for (qsizetype i = 1; i < all.size(); ++i) arguments.push_back(all[i].toStdString());
  return arguments;
}

// The result owns the QApplication, which Qt needs for as long as widgets exist, so the windows
// have to be gone before it is released.
std::unique_ptr<TApplication> CreateApplication(int argc, char** argv) {
  return std::make_unique<QtApplication>(argc, argv);
}

}  // namespace tessaloom
