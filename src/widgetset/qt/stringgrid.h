#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <QTableView>
#include <functional>
#include <vector>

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

// The rows of the preview: a read-only view of Rows rows, each asked from Row only when
// it is drawn (see TPreviewList); one column per title.
class PreviewModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  PreviewModel(const QStringList& Titles, QObject* Parent);
  std::function<TPreviewRow(std::size_t Row)> Row;
  std::function<std::string(std::size_t Row)> Hint;
  // Shows Rows rows (one reset, whatever the count).
  void ShowRows(std::size_t Rows);

  int rowCount(const QModelIndex& Parent = {}) const override;
  int columnCount(const QModelIndex& Parent = {}) const override;
  QVariant data(const QModelIndex& Index, int Role) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;

 private:
  QStringList titles;
  std::size_t rows = 0;
};

// A list whose columns share its width in proportion (no horizontal scroll bar): dragging
// a boundary in the header sets the proportion, which resizing keeps.
class ProportionalView : public GridView {
  Q_OBJECT
 public:
  // Shows Model, which it takes over; Widths: the columns' first widths, which give the
  // first proportion.
  ProportionalView(QAbstractItemModel* Model, const std::vector<int>& Widths, QWidget* Parent);
  // Sets column Col to Width, the other columns keeping theirs; their widths then give the
  // proportion.
  void SetColWidth(int Col, int Width);

 protected:
  void resizeEvent(QResizeEvent* Event) override;

 private:
  // A boundary dragged in the header: column Col went from Old to Width, the next column
  // takes the difference.
  void Dragged(int Col, int Old, int Width);
  // Takes the proportion from the columns' present widths.
  void KeepWidths();
  // Gives the columns the list's width in proportion.
  void Fit();
  // Each column's part of the width; they add up to 1.
  std::vector<double> shares;
  bool resizing = false;  // the program resizes the columns, not the user's drag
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
