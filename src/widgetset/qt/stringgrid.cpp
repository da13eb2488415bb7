#include "stringgrid.h"

#include <QBrush>
#include <QColor>
#include <QHeaderView>
#include <algorithm>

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

// ---- FileListModel ---------------------------------------------------------------------

FileListModel::FileListModel(QObject* Parent) : QAbstractTableModel(Parent) {}

void FileListModel::ShowRows(const AFilenamesConstainer& Files, std::size_t Rows) {
  beginResetModel();
  files = &Files;
  rows = Rows;
  endResetModel();
}

int FileListModel::rowCount(const QModelIndex& Parent) const {
  return Parent.isValid() || !files ? 0 : static_cast<int>(std::min(rows, files->size()));
}

int FileListModel::columnCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : 1;
}

QVariant FileListModel::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid() || Index.row() >= rowCount()) return {};
  const auto row = static_cast<std::size_t>(Index.row());
  const TRowMark mark = Mark ? Mark(row) : TRowMark::None;
  switch (Role) {
    case Qt::DisplayRole: {
      const std::string_view sign = RowMarkSign(mark);
      return QString::fromUtf8(sign.data(), static_cast<qsizetype>(sign.size())) +
             QString::fromStdString((*files)[row].OutputFileName);
    }
    case Qt::BackgroundRole:
      if (mark == TRowMark::None) return {};
      return QBrush(QColor(static_cast<QRgb>(RowMarkColor(mark))));
    case Qt::ForegroundRole:
      if (mark == TRowMark::None) return {};
      return QBrush(Qt::black);
    case Qt::ToolTipRole:
      if (!Hint) return {};
      return QString::fromStdString(Hint(row));
    default:
      return {};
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
    Change(cells);
  } catch (...) {
    endResetModel();
    throw;
  }
  endResetModel();
}

int GridCellsModel::rowCount(const QModelIndex& Parent) const {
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
  if (rows == 0 || cols == 0) return;
  setCurrentIndex(
      cellsModel->index(std::clamp(Row - 1, 0, rows - 1), std::clamp(Col, 0, cols - 1)));
}

void StringGrid::ChangeCells(const std::function<void(TGridCells&)>& Change) {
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
  GridView::closeEditor(Editor, Hint);
  emit EditingDone(col, row);
}

}  // namespace tessaloom
