#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <QTableView>
#include <functional>

#include "common.h"
#include "controls.h"
#include "gridfile.h"

namespace tessaloom {

// A table view with fixed row heights (so it never measures its rows) that reports its
// resizes.
class GridView : public QTableView {
  Q_OBJECT
 public:
  explicit GridView(QWidget* Parent);

 signals:
  void Resized();

 protected:
  void resizeEvent(QResizeEvent* Event) override;
};

// The new names of a file list, one per row: a read-only view of the first Rows entries.
class FileListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit FileListModel(QObject* Parent);
  // Asked per drawn row for its mark, and for its tooltip (see TPreviewList).
  std::function<TRowMark(std::size_t Row)> Mark;
  std::function<std::string(std::size_t Row)> Hint;
  // Shows the first Rows entries of Files (one reset, whatever the count).
  void ShowRows(const AFilenamesConstainer& Files, std::size_t Rows);

  int rowCount(const QModelIndex& Parent = {}) const override;
  int columnCount(const QModelIndex& Parent = {}) const override;
  QVariant data(const QModelIndex& Index, int Role) const override;

 private:
  const AFilenamesConstainer* files = nullptr;
  std::size_t rows = 0;
};

// The cells of a grid with a title row: grid row 0 is the header (titles from the column
// definitions), grid row r is model row r - 1.
class GridCellsModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  GridCellsModel(const QStringList& Titles, int RowCount, bool Editable, QObject* Parent);
  const TGridCells& Cells() const { return cells; }
  // Runs Change on the cells and shows the result, also when Change throws.
  void Change(const std::function<void(TGridCells&)>& Change);

  int rowCount(const QModelIndex& Parent = {}) const override;
  int columnCount(const QModelIndex& Parent = {}) const override;
  QVariant data(const QModelIndex& Index, int Role) const override;
  bool setData(const QModelIndex& Index, const QVariant& Value, int Role) override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;

 private:
  TGridCells cells;
  QStringList titles;
  bool editable;
};

// A string grid over TGridCells with one title row. Col and Row are the current cell in
// grid coordinates (data rows from 1).
class StringGrid : public GridView {
  Q_OBJECT
 public:
  StringGrid(const QStringList& Titles, int RowCount, bool Editable, QWidget* Parent);

  const TGridCells& Cells() const { return cellsModel->Cells(); }
  // (0, 1) while there is no current cell.
  int Col() const;
  int Row() const;
  void SetCurrentCell(int Col, int Row);
  // Runs Change on the cells; the current cell stays where it was, within the new rows.
  void ChangeCells(const std::function<void(TGridCells&)>& Change);

 signals:
  // An in-place edit of cell (Col, Row) ended.
  void EditingDone(int Col, int Row);

 protected:
  void closeEditor(QWidget* Editor, QAbstractItemDelegate::EndEditHint Hint) override;

 private:
  GridCellsModel* cellsModel;
};

}  // namespace tessaloom
