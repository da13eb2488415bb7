/*
 * Shows text tables through Qt's model/view classes: one model fetches its rows through callbacks
 * when a view asks, the other stores its cells and can be edited. Both count only data rows; the
 * titles come from headerData. Whole-table changes go through a model reset, which costs a view
 * its current cell, so the editable grid notes the position first and puts it back. The
 * proportional view keeps column shares beside the pixel widths, and a flag tells its own resizing
 * from a drag, since the header reports both by the same signal.
 */
#include "stringgrid.h"

#include <QBrush>
#include <QColor>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScopedValueRollback>
#include <algorithm>
#include <climits>
#include <cmath>

namespace tessaloom {

namespace {
constexpr int RowHeight = 20;
}

GridView::GridView(QWidget* Parent) : QTableView(Parent) {
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(RowHeight);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  horizontalHeader()->setFixedHeight(RowHeight);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setWordWrap(false);
  setTabKeyNavigation(false);  // Tab moves on to the next control
}

void GridView::resizeEvent(QResizeEvent* Event) {
  QTableView::resizeEvent(Event);
  // Announced from the event loop: a handler that lets pending events through could
  // otherwise swallow the next resize while Qt is still delivering this one.
  QMetaObject::invokeMethod(this, &GridView::Resized, Qt::QueuedConnection);
}

// ---- PreviewModel ----------------------------------------------------------------------

PreviewModel::PreviewModel(const QStringList& Titles, QObject* Parent)
    : QAbstractTableModel(Parent), titles(Titles) {}

// Views may ask for the count as soon as the reset ends, so rows changes between the two calls.
// The reset also drops a view's selection and current cell.
void PreviewModel::ShowRows(std::size_t Rows) {
  beginResetModel();
  rows = Rows;
  endResetModel();
}

int PreviewModel::rowCount(const QModelIndex& Parent) const {
  // A valid Parent is a cell, and cells in a table have no children. Qt counts rows in int, so
  // 3,000,000,000 rows are shown as 2,147,483,647.
  return Parent.isValid() ? 0 : static_cast<int>(std::min<std::size_t>(rows, INT_MAX));
}

int PreviewModel::columnCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : static_cast<int>(titles.size());
}

QVariant PreviewModel::data(const QModelIndex& Index, int Role) const {
  // Other roles, such as font or size, leave here before a callback runs. Text and colours call
  // Row anew for each cell and role, so painting one row runs it several times and it has to be
  // quick.
  const bool drawn = Role == Qt::DisplayRole || Role == Qt::BackgroundRole ||
                     Role == Qt::ForegroundRole || Role == Qt::ToolTipRole;
  if (!drawn || !Index.isValid() || Index.row() >= rowCount()) return {};
  const auto row = static_cast<std::size_t>(Index.row());
  if (Role == Qt::ToolTipRole) return Hint ? QString::fromStdString(Hint(row)) : QVariant();
  const TPreviewRow shown = Row ? Row(row) : TPreviewRow();
  // The mark is on the new name.
  const bool marked = Index.column() == 1 && shown.Mark != TRowMark::None;
  switch (Role) {
    case Qt::DisplayRole: {
      if (Index.column() == 0) return QString::fromStdString(shown.Old);
      const std::string_view sign = RowMarkSign(shown.Mark);
      return QString::fromUtf8(sign.data(), static_cast<qsizetype>(sign.size())) +
             QString::fromStdString(shown.New);
    }
    case Qt::BackgroundRole:
      if (!marked) return {};
      return QBrush(QColor(static_cast<QRgb>(RowMarkColor(shown.Mark))));
    default:  // Qt::ForegroundRole
      if (shown.Dimmed) return QGuiApplication::palette().brush(QPalette::PlaceholderText);
      if (!marked) return {};
      // The mark's colour does not follow the palette, whose text may be light in a dark theme, so
      // the text on it is fixed too.
      return QBrush(Qt::black);
  }
}

QVariant PreviewModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Role != Qt::DisplayRole || Orientation != Qt::Horizontal || Section < 0 ||
      Section >= titles.size())
    return {};
  return titles[Section];
}

// ---- ProportionalView ------------------------------------------------------------------

ProportionalView::ProportionalView(QAbstractItemModel* Model, const std::vector<int>& Widths,
                                   QWidget* Parent)
    : GridView(Parent) {
  // setModel leaves ownership where it was; as a child, the model is deleted with the view.
  Model->setParent(this);
  setModel(Model);
  QHeaderView* header = horizontalHeader();
  header->setSectionsClickable(false);
  header->setHighlightSections(false);
  // Every boundary but the list's right edge can be dragged.
  for (int col = 0; col + 1 < header->count(); ++col)
    header->setSectionResizeMode(col, QHeaderView::Interactive);
  // Columns beyond the end of Widths keep the header's default size. This runs before the signal
  // is connected, so it does not count as a drag.
  for (int col = 0; col < static_cast<int>(Widths.size()); ++col)
    header->resizeSection(col, Widths[static_cast<std::size_t>(col)]);
  KeepWidths();
  connect(header, &QHeaderView::sectionResized, this, [this](int Col, int Old, int Width) {
    if (!resizing) Dragged(Col, Old, Width);
  });
}

void ProportionalView::SetColWidth(int Col, int Width) {
  {
    // Without the flag, sectionResized would reach Dragged, which would take the difference from
    // the next column.
    const QScopedValueRollback byProgram(resizing, true);
    setColumnWidth(Col, Width);
  }
  KeepWidths();
}

void ProportionalView::resizeEvent(QResizeEvent* Event) {
  // Also raised for the viewport, which narrows when the vertical scroll bar shows.
  Fit();
  GridView::resizeEvent(Event);
}

void ProportionalView::Dragged(int Col, int Old, int Width) {
  QHeaderView* header = horizontalHeader();
  if (Col + 1 < header->count()) {
    // The boundary moves within the two columns beside it.
    const int pair = Old + header->sectionSize(Col + 1);
    // Half the pair caps the minimum, since std::clamp needs a lower bound that does not exceed
    // the upper one. For columns of 100 and 60, a minimum of 30 and a drag to 150, pair is 160 and
    // the limits are 30 and 130, so the columns become 130 and 30.
    const int least = std::min(header->minimumSectionSize(), pair / 2);
    const int width = std::clamp(Width, least, pair - least);
    const QScopedValueRollback byProgram(resizing, true);
    header->resizeSection(Col, width);
    header->resizeSection(Col + 1, pair - width);
  }
  // The dragged widths become the proportion first; Fit alone would bring back the shares from
  // before the drag.
  KeepWidths();
  Fit();
}

void ProportionalView::KeepWidths() {
  const QHeaderView* header = horizontalHeader();
  // If the columns have no width at all, the shares stay 0 and Fit gives the whole width to the
  // last column.
  shares.assign(static_cast<std::size_t>(header->count()), 0.0);
  double total = 0;
  for (int col = 0; col < header->count(); ++col) total += header->sectionSize(col);
  if (total <= 0) return;
  for (int col = 0; col < header->count(); ++col)
    shares[static_cast<std::size_t>(col)] = header->sectionSize(col) / total;
}

void ProportionalView::Fit() {
  const int width = viewport()->width();
  if (width <= 0 || shares.empty()) return;
  QHeaderView* header = horizontalHeader();
  // Resizing may show or hide a scroll bar, which fits again from within.
  const QScopedValueRollback byProgram(resizing, true);
  // Rounded at the boundaries, so the widths add up to the list's.
  double share = 0;
  // For width 100 and three equal shares the boundaries fall at 33, 67 and 100, giving 33, 34 and
  // 33. The last boundary is the width itself, so rounding errors in the sum of shares cannot
  // leave a gap.
  int left = 0;
  for (std::size_t col = 0; col < shares.size(); ++col) {
    share += shares[col];
    const int right =
        col + 1 == shares.size() ? width : static_cast<int>(std::lround(share * width));
    header->resizeSection(static_cast<int>(col), right - left);
    left = right;
  }
}

// ---- GridCellsModel --------------------------------------------------------------------

GridCellsModel::GridCellsModel(const QStringList& Titles, int RowCount, bool Editable,
                               QObject* Parent)
    : QAbstractTableModel(Parent),
      cells(static_cast<int>(Titles.size()), RowCount),
      titles(Titles),
      editable(Editable) {}

void GridCellsModel::Change(const std::function<void(TGridCells&)>& Change) {
  beginResetModel();
  try {
    // Change is the parameter here, not this method, so there is no recursion. If it throws, the
    // reset still has to be closed, or the views would wait for its end.
    Change(cells);
  } catch (...) {
    endResetModel();
    throw;
  }
  endResetModel();
}

int GridCellsModel::rowCount(const QModelIndex& Parent) const {
  // The title row is counted in cells: 5 grid rows make 4 model rows, and an empty grid gives 0
  // rather than -1.
  return Parent.isValid() ? 0 : std::max(cells.RowCount() - 1, 0);
}

int GridCellsModel::columnCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : cells.ColCount();
}

QVariant GridCellsModel::data(const QModelIndex& Index, int Role) const {
  if ((Role != Qt::DisplayRole && Role != Qt::EditRole) || !Index.isValid()) return {};
  return QString::fromStdString(cells.Cell(Index.column(), Index.row() + 1));
}

bool GridCellsModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
  if (Role != Qt::EditRole || !Index.isValid()) return false;
  cells.SetCell(Index.column(), Index.row() + 1, Value.toString().toStdString());
  emit dataChanged(Index, Index, {Qt::DisplayRole, Qt::EditRole});
  return true;
}

QVariant GridCellsModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Role != Qt::DisplayRole || Orientation != Qt::Horizontal || Section < 0 ||
      Section >= titles.size())
    return {};
  return titles[Section];
}

Qt::ItemFlags GridCellsModel::flags(const QModelIndex& Index) const {
  const Qt::ItemFlags base = QAbstractTableModel::flags(Index);
  // Without this flag the view opens no editor, whatever its edit triggers.
  return editable ? base | Qt::ItemIsEditable : base;
}

// ---- StringGrid ------------------------------------------------------------------------

StringGrid::StringGrid(const QStringList& Titles, int RowCount, bool Editable, QWidget* Parent)
    : GridView(Parent), cellsModel(new GridCellsModel(Titles, RowCount, Editable, this)) {
  setModel(cellsModel);
  horizontalHeader()->setHighlightSections(false);
  setSelectionMode(QAbstractItemView::ContiguousSelection);
  setEditTriggers(Editable ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                 QAbstractItemView::AnyKeyPressed
                           : QAbstractItemView::NoEditTriggers);
}

int StringGrid::Col() const {
  const QModelIndex current = currentIndex();
  return current.isValid() ? current.column() : 0;
}

int StringGrid::Row() const {
  const QModelIndex current = currentIndex();
  return current.isValid() ? current.row() + 1 : 1;
}

void StringGrid::SetCurrentCell(int Col, int Row) {
  const int rows = cellsModel->rowCount(), cols = cellsModel->columnCount();
  // An empty grid has nothing to clamp to. Otherwise Row 9 in a grid with 4 data rows becomes
  // model row 3, the last one.
  if (rows == 0 || cols == 0) return;
  setCurrentIndex(
      cellsModel->index(std::clamp(Row - 1, 0, rows - 1), std::clamp(Col, 0, cols - 1)));
}

void StringGrid::ChangeCells(const std::function<void(TGridCells&)>& Change) {
  // Col and Row answer (0, 1) without a current cell, so this flag keeps such a grid from gaining
  // one.
  const bool hadCurrent = currentIndex().isValid();
  const int col = Col(), row = Row();
  const auto restore = [&] {
    if (hadCurrent) SetCurrentCell(col, row);
  };
  try {
    cellsModel->Change(Change);
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

void StringGrid::closeEditor(QWidget* Editor, QAbstractItemDelegate::EndEditHint Hint) {
  // The edited cell is the current one until the view follows Hint (Tab moves on).
  const int col = Col(), row = Row();
  // Hint is not looked at for the signal, so a cancelled edit is reported too. A handler runs
  // after the view has followed Hint, and may find another cell current than the one it is told.
  GridView::closeEditor(Editor, Hint);
  emit EditingDone(col, row);
}

}  // namespace tessaloom
