#include <algorithm>
#include <cmath>
#include <cwchar>

#include "application.h"
#include "nativecontrol.h"

namespace tessaloom::win32 {

namespace {

// A report list view whose rows are drawn from data it reads on demand (LVS_OWNERDATA):
// the string grids and the preview. Column widths and the resize event are shared.
template <class Interface>
class TListBase : public TNativeControl<Interface> {
 public:
  enum : WPARAM { Resize = 1, Click = 2 };
  static constexpr int RowHeight = 18;  // designed pixels, without the grid line

  TListBase(TWin32Application& App, TContainer* Parent, const TControlDesign& Design, DWORD Style)
      : TNativeControl<Interface>(
            App, Parent,
            CreateChild(
                App, WC_LISTVIEWW, Parent->Handle(), App.PxRect(Design.Bounds),
                WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA | LVS_SINGLESEL | LVS_SHOWSELALWAYS | Style,
                WS_EX_CLIENTEDGE),
            Design.Anchors) {
    ::SendMessageW(this->handle, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                   LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
    // A list view's rows are as high as its small images: a blank one gives them the
    // height of a grid's rows. The list view owns and frees the image list.
    ::SendMessageW(
        this->handle, LVM_SETIMAGELIST, LVSIL_SMALL,
        reinterpret_cast<LPARAM>(::ImageList_Create(1, App.Px(RowHeight), ILC_COLOR, 1, 0)));
    for (std::size_t i = 0; i < Design.Columns.size(); ++i) {
      std::wstring title = Wide(Design.Columns[i].Title);
      LVCOLUMNW column{};
      column.mask = LVCF_TEXT | LVCF_WIDTH;
      column.pszText = title.data();
      column.cx = App.Px(Design.Columns[i].Width);
      ::SendMessageW(this->handle, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
    }
    // Taking its first size is a resize too: the form fits the columns once the window
    // is up.
    resizePending = true;
    this->Defer(Resize);
  }
  int ColCount() const override {
    const auto header = reinterpret_cast<HWND>(::SendMessageW(this->handle, LVM_GETHEADER, 0, 0));
    return static_cast<int>(::SendMessageW(header, HDM_GETITEMCOUNT, 0, 0));
  }
  int ColWidth(int Col) const override {
    return this->app.Design(
        static_cast<int>(::SendMessageW(this->handle, LVM_GETCOLUMNWIDTH, Col, 0)));
  }
  void SetColWidth(int Col, int Width) override {
    ::SendMessageW(this->handle, LVM_SETCOLUMNWIDTH, Col, this->app.Px(Width));
  }
  // Disabled, a list looks it, as in Qt: grey text on the dialog's colour (a list view
  // alone keeps its colours).
  void ApplyEnabled(bool ParentEnabled) override {
    TNativeControl<Interface>::ApplyEnabled(ParentEnabled);
    const COLORREF back =
        ::GetSysColor(::IsWindowEnabled(this->handle) ? COLOR_WINDOW : COLOR_BTNFACE);
    ::SendMessageW(this->handle, LVM_SETBKCOLOR, 0, back);
    ::SendMessageW(this->handle, LVM_SETTEXTBKCOLOR, 0, back);
    ::InvalidateRect(this->handle, nullptr, TRUE);
  }
  void MoveTo(const RECT& Rect) override {
    const RECT old = this->Rect();
    TNativeControl<Interface>::MoveTo(Rect);
    const bool resized = Rect.right - Rect.left != old.right - old.left ||
                         Rect.bottom - Rect.top != old.bottom - old.top;
    if (resized && !resizePending) {
      resizePending = true;
      this->Defer(Resize);
    }
  }
  void Deferred(WPARAM Code) override {
    if (Code != Resize) return;
    resizePending = false;
    this->app.Raise(this->OnResize);
  }

 protected:
  // Copies Text into the buffer of an LVN_GETDISPINFOW request.
  static void Answer(NMLVDISPINFOW& Request, const std::string& Text) {
    if (!(Request.item.mask & LVIF_TEXT) || Request.item.cchTextMax <= 0) return;
    lstrcpynW(Request.item.pszText, Wide(Text).c_str(), Request.item.cchTextMax);
  }

 private:
  bool resizePending = false;
};

// The preview: row I as OnRow gives it, the current name beside the new one. The two
// columns fill the list's width, shared in a proportion that the boundary between them sets.
class TWin32PreviewList final : public TListBase<TPreviewList> {
 public:
  TWin32PreviewList(TWin32Application& App, TContainer* Parent, const TControlDesign& Design)
      : TListBase(App, Parent, Design, LVS_NOSORTHEADER) {
    FilterChars(handle, *this, [](TNative& Control, char32_t Key) {
      auto& list = static_cast<TWin32PreviewList&>(Control);
      return KeyPassed(list.app, list.OnKeyPress, Key);
    });
    AddRowTip();
    ::SetWindowSubclass(handle, ListSubclassProc, 1, reinterpret_cast<DWORD_PTR>(this));
    FitColumns();
  }
  void ShowRows(std::size_t Count) override {
    count = Count;
    ::SendMessageW(handle, LVM_SETITEMCOUNT, count, 0);
    ::InvalidateRect(handle, nullptr, TRUE);
  }
  // The column takes Width, the other one the rest of the list's width.
  void SetColWidth(int Col, int Width) override {
    const double part = static_cast<double>(app.Px(Width)) / std::max(1, ClientWidth());
    share = std::clamp(Col == 0 ? part : 1.0 - part, 0.0, 1.0);
    FitColumns();
  }
  LRESULT Notify(NMHDR* Header) override {
    if (Header->code == LVN_GETDISPINFOW) {
      auto& request = *reinterpret_cast<NMLVDISPINFOW*>(Header);
      const auto row = static_cast<std::size_t>(request.item.iItem);
      if (row < count) {
        const TPreviewRow shown = RowAt(row);
        Answer(request, request.item.iSubItem == 0
                            ? shown.Old
                            : std::string(RowMarkSign(shown.Mark)) + shown.New);
      }
    } else if (Header->code == LVN_ODFINDITEMW) {
      return -1;  // typing finds nothing: every typed key is the form's
    } else if (Header->code == NM_CUSTOMDRAW) {
      return Draw(*reinterpret_cast<NMLVCUSTOMDRAW*>(Header));
    } else if (Header->code == LVN_GETINFOTIPW) {
      auto& tip = *reinterpret_cast<NMLVGETINFOTIPW*>(Header);
      const auto row = static_cast<std::size_t>(tip.iItem);
      std::string text;
      if (row < count && OnRowHint) {
        try {
          text = OnRowHint(row);
        } catch (...) {
        }
      }
      // The list view offers the row's own text when it is cut off: the hint replaces it.
      if (tip.cchTextMax > 0) lstrcpynW(tip.pszText, Wide(text).c_str(), tip.cchTextMax);
    }
    return 0;
  }

  ~TWin32PreviewList() override {
    if (rowTip) ::DestroyWindow(rowTip);
  }

 private:
  // The row under the pointer explains itself in a tooltip, asked for as the list view's
  // info tip (LVN_GETINFOTIPW, above). The tooltip is the list's own: a list view shows
  // info tips only over the first column, and not at all in some implementations.
  void AddRowTip() {
    rowTip = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                               WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, handle, nullptr,
                               ::GetModuleHandleW(nullptr), nullptr);
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = handle;
    tool.uId = reinterpret_cast<UINT_PTR>(handle);
    tool.lpszText = LPSTR_TEXTCALLBACKW;
    ::SendMessageW(rowTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    // A tooltip of several lines breaks at its '\n's only once it has a width limit.
    ::SendMessageW(rowTip, TTM_SETMAXTIPWIDTH, 0, app.Px(800));
    ::SendMessageW(rowTip, TTM_SETDELAYTIME, TTDT_AUTOPOP, 30000);
  }
  // The pointer moved to (X, Y) of the list: over another row, the tooltip starts again.
  void PointerAt(int X, int Y) {
    LVHITTESTINFO hit{};
    hit.pt = {X, Y};
    ::SendMessageW(handle, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    const int row = hit.iItem;
    if (row == hoveredRow) return;
    hoveredRow = row;
    ::SendMessageW(rowTip, TTM_POP, 0, 0);
  }
  // The tooltip's text: the info tip of the row under the pointer.
  void TipText(NMTTDISPINFOW& Request) {
    rowTipText.assign(1024, L'\0');
    NMLVGETINFOTIPW tip{};
    tip.hdr = {handle, 0, LVN_GETINFOTIPW};
    tip.pszText = rowTipText.data();
    tip.cchTextMax = static_cast<int>(rowTipText.size());
    tip.iItem = hoveredRow;
    if (hoveredRow >= 0) Notify(&tip.hdr);
    rowTipText.resize(std::wcslen(rowTipText.c_str()));
    Request.lpszText = rowTipText.data();
  }

  TPreviewRow RowAt(std::size_t Index) const {
    if (!OnRow) return {};
    try {
      return OnRow(Index);
    } catch (...) {
      return {};  // painting goes on
    }
  }

  // A row's colours: the mark's background under the new name, a dimmed row's text grey.
  LRESULT Draw(NMLVCUSTOMDRAW& Request) {
    switch (Request.nmcd.dwDrawStage) {
      case CDDS_PREPAINT:
        return CDRF_NOTIFYITEMDRAW;
      case CDDS_ITEMPREPAINT: {
        const auto row = static_cast<std::size_t>(Request.nmcd.dwItemSpec);
        drawn = row < count ? RowAt(row) : TPreviewRow();
        // The colours a subitem changes stay for the next one: each starts from these.
        listText = Request.clrText;
        listBack = Request.clrTextBk;
        return CDRF_NOTIFYSUBITEMDRAW;
      }
      case CDDS_SUBITEM | CDDS_ITEMPREPAINT:
        Request.clrText = drawn.Dimmed || !::IsWindowEnabled(this->handle)
                              ? ::GetSysColor(COLOR_GRAYTEXT)
                              : listText;
        Request.clrTextBk = listBack;
        if (Request.iSubItem == 1 && drawn.Mark != TRowMark::None) {
          const unsigned rgb = RowMarkColor(drawn.Mark);
          Request.clrTextBk = RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
          Request.clrText = RGB(0, 0, 0);
        }
        return CDRF_DODEFAULT;
    }
    return CDRF_DODEFAULT;
  }

  int ClientWidth() const {
    RECT client;
    ::GetClientRect(handle, &client);
    return client.right;
  }
  // Column 0 takes its share of the client width, column 1 the rest, so no horizontal
  // scroll bar shows. Setting the widths may show or hide a scroll bar, which changes the
  // client width: the fit repeats until it holds.
  void FitColumns() {
    if (fitting) return;
    fitting = true;
    for (int tries = 0; tries < 3; ++tries) {
      const int width = ClientWidth();
      const int first = static_cast<int>(std::lround(share * width));
      ::SendMessageW(handle, LVM_SETCOLUMNWIDTH, 0, first);
      ::SendMessageW(handle, LVM_SETCOLUMNWIDTH, 1, width - first);
      if (ClientWidth() == width) break;
    }
    fitting = false;
  }
  // The header's notifications to the list view: the boundary the user moves sets the
  // proportion; the list's right edge stays where the list ends.
  static LRESULT CALLBACK ListSubclassProc(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam,
                                           UINT_PTR /*Id*/, DWORD_PTR Data) {
    auto* self = reinterpret_cast<TWin32PreviewList*>(Data);
    if (Msg == WM_NOTIFY &&
        reinterpret_cast<NMHDR*>(LParam)->hwndFrom ==
            reinterpret_cast<HWND>(::SendMessageW(Window, LVM_GETHEADER, 0, 0))) {
      const auto& change = *reinterpret_cast<NMHEADERW*>(LParam);
      const UINT code = change.hdr.code;
      if ((code == HDN_BEGINTRACKW || code == HDN_DIVIDERDBLCLICKW) && change.iItem == 1)
        return TRUE;
      if (code == HDN_ITEMCHANGEDW && change.iItem == 0 && change.pitem &&
          (change.pitem->mask & HDI_WIDTH) && !self->fitting) {
        const LRESULT result = ::DefSubclassProc(Window, Msg, WParam, LParam);
        if (const int width = self->ClientWidth(); width > 0)
          self->share = std::clamp(static_cast<double>(change.pitem->cxy) / width, 0.0, 1.0);
        self->FitColumns();
        return result;
      }
    } else if (Msg == WM_NOTIFY && reinterpret_cast<NMHDR*>(LParam)->hwndFrom == self->rowTip) {
      if (reinterpret_cast<NMHDR*>(LParam)->code == TTN_GETDISPINFOW) {
        try {
          self->TipText(*reinterpret_cast<NMTTDISPINFOW*>(LParam));
        } catch (...) {
        }
        return 0;
      }
    } else if (Msg == WM_MOUSEMOVE) {
      self->PointerAt(static_cast<short>(LOWORD(LParam)), static_cast<short>(HIWORD(LParam)));
    } else if (Msg == WM_MOUSELEAVE) {
      self->hoveredRow = -1;
    } else if (Msg == WM_SIZE) {
      const LRESULT result = ::DefSubclassProc(Window, Msg, WParam, LParam);
      self->FitColumns();
      return result;
    } else if (Msg == WM_NCDESTROY) {
      ::RemoveWindowSubclass(Window, ListSubclassProc, 1);
    }
    return ::DefSubclassProc(Window, Msg, WParam, LParam);
  }

  std::size_t count = 0;
  HWND rowTip = nullptr;
  int hoveredRow = -1;      // the list row under the pointer, -1 for none
  std::wstring rowTipText;  // the tooltip's text while it shows
  double share = 0.5;       // column 0's part of the width
  bool fitting = false;
  TPreviewRow drawn;  // the row being painted
  COLORREF listText = 0, listBack = 0;
};

// A string grid: the title row is the header, data row R is list row R - 1. A click makes
// a cell current; an editable grid then opens an edit over that cell.
class TWin32StringGrid final : public TListBase<TStringGrid> {
 public:
  enum : WPARAM { EndEdit = 3 };

  TWin32StringGrid(TWin32Application& App, TContainer* Parent, const TControlDesign& Design)
      : TListBase(App, Parent, Design, 0),
        cells(static_cast<int>(Design.Columns.size()), Design.RowCount),
        container(Parent) {
    ::SendMessageW(handle, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_GRIDLINES, 0);  // DrawGridLines
    ShowCells();
    if (Design.Editable) {
      editor =
          CreateChild(App, WC_EDITW, Parent->Handle(), RECT{}, ES_AUTOHSCROLL, WS_EX_CLIENTEDGE);
      ::SetWindowLongPtrW(editor, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(static_cast<TNative*>(this)));
      ::SetWindowSubclass(editor, EditorSubclassProc, 1, reinterpret_cast<DWORD_PTR>(this));
    }
  }
  ~TWin32StringGrid() override {
    if (editor) ::DestroyWindow(editor);
  }

  const TGridCells& Cells() const override { return cells; }
  void ChangeCells(const std::function<void(TGridCells&)>& Change) override {
    struct Refresh {
      TWin32StringGrid& grid;
      ~Refresh() { grid.ShowCells(); }
    } refresh{*this};
    Change(cells);
  }
  int Col() const override { return col; }
  int Row() const override { return row; }
  void SetCurrentCell(int Col, int Row) override {
    col = Col;
    row = Row;
    ::SendMessageW(handle, LVM_ENSUREVISIBLE, Row - 1, FALSE);
  }
  TBounds CellRect(int Col, int Row) const override {
    RECT rect{};
    if (Row >= 1) {
      rect.top = Col;
      rect.left = Col == 0 ? LVIR_LABEL : LVIR_BOUNDS;
      ::SendMessageW(handle, LVM_GETSUBITEMRECT, Row - 1, reinterpret_cast<LPARAM>(&rect));
      ::MapWindowPoints(handle, container->Handle(), reinterpret_cast<POINT*>(&rect), 2);
    } else {
      const auto header = reinterpret_cast<HWND>(::SendMessageW(handle, LVM_GETHEADER, 0, 0));
      ::SendMessageW(header, HDM_GETITEMRECT, Col, reinterpret_cast<LPARAM>(&rect));
      ::MapWindowPoints(header, container->Handle(), reinterpret_cast<POINT*>(&rect), 2);
    }
    return app.DesignBounds(rect);
  }

  LRESULT Notify(NMHDR* Header) override {
    switch (Header->code) {
      case LVN_GETDISPINFOW: {
        auto& request = *reinterpret_cast<NMLVDISPINFOW*>(Header);
        Answer(request, cells.Cell(request.item.iSubItem, request.item.iItem + 1));
        return 0;
      }
      case LVN_ODFINDITEMW:
        return -1;
      case NM_CLICK: {
        LVHITTESTINFO hit{};
        hit.pt = reinterpret_cast<NMITEMACTIVATE*>(Header)->ptAction;
        ::SendMessageW(handle, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit));
        // Blank space below the rows is no cell: it opens no editor.
        if (hit.iItem < 0 || hit.iSubItem < 0) return 0;
        col = hit.iSubItem;
        row = hit.iItem + 1;
        Defer(Click);  // once the list view is done with the mouse
        return 0;
      }
      case NM_CUSTOMDRAW:
        return DrawGridLines(*reinterpret_cast<NMLVCUSTOMDRAW*>(Header));
    }
    return 0;
  }
  void Deferred(WPARAM Code) override {
    if (Code == Click) {
      app.Raise(OnClick);
      if (editor) BeginEdit();
    } else if (Code == EndEdit) {
      FinishEdit(true);
    } else {
      TListBase::Deferred(Code);
    }
  }

 private:
  // The lines around each row's cells, drawn after the row: the list view's own grid lines
  // also cover the blank space below the rows, where the empty last row, the one a new
  // entry is typed into, would not stand out.
  LRESULT DrawGridLines(NMLVCUSTOMDRAW& Request) {
    if (Request.nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
    if (Request.nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
      if (::IsWindowEnabled(handle)) return CDRF_NOTIFYPOSTPAINT;
      Request.clrText = ::GetSysColor(COLOR_GRAYTEXT);  // disabled, as the list's background
      Request.clrTextBk = ::GetSysColor(COLOR_BTNFACE);
      return CDRF_NOTIFYPOSTPAINT | CDRF_NEWFONT;
    }
    if (Request.nmcd.dwDrawStage != CDDS_ITEMPOSTPAINT) return CDRF_DODEFAULT;
    RECT rowRect{};
    rowRect.left = LVIR_BOUNDS;
    if (!::SendMessageW(handle, LVM_GETITEMRECT, Request.nmcd.dwItemSpec,
                        reinterpret_cast<LPARAM>(&rowRect)))
      return CDRF_DODEFAULT;
    const HDC dc = Request.nmcd.hdc;
    const HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(DC_PEN));
    ::SetDCPenColor(dc, ::GetSysColor(COLOR_BTNFACE));
    ::MoveToEx(dc, rowRect.left, rowRect.bottom - 1, nullptr);
    ::LineTo(dc, rowRect.right, rowRect.bottom - 1);
    int right = rowRect.left;
    for (int column = 0; column < cells.ColCount(); ++column) {
      right += static_cast<int>(::SendMessageW(handle, LVM_GETCOLUMNWIDTH, column, 0));
      ::MoveToEx(dc, right - 1, rowRect.top, nullptr);
      ::LineTo(dc, right - 1, rowRect.bottom);
    }
    ::SelectObject(dc, oldPen);
    return CDRF_DODEFAULT;
  }

  void ShowCells() {
    row = std::clamp(row, 1, std::max(1, cells.RowCount() - 1));
    col = std::clamp(col, 0, std::max(0, cells.ColCount() - 1));
    ::SendMessageW(handle, LVM_SETITEMCOUNT, std::max(0, cells.RowCount() - 1),
                   LVSICF_NOSCROLL | LVSICF_NOINVALIDATEALL);
    ::InvalidateRect(handle, nullptr, TRUE);
  }

  void BeginEdit() {
    if (row < 1 || row >= cells.RowCount()) return;
    editCol = col;
    editRow = row;
    const RECT r = app.PxRect(CellRect(col, row));
    ::SetWindowTextW(editor, Wide(cells.Cell(col, row)).c_str());
    ::SetWindowPos(editor, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                   SWP_SHOWWINDOW);
    ::SetFocus(editor);
    ::SendMessageW(editor, EM_SETSEL, 0, -1);
    editing = true;
  }
  // Store: the text goes into the cell it was opened over, then OnEditingDone.
  void FinishEdit(bool Store) {
    if (!editing) return;
    editing = false;
    const std::string text = Utf8(WindowText(editor));
    if (::GetFocus() == editor) ::SetFocus(handle);
    ::ShowWindow(editor, SW_HIDE);
    if (!Store) return;
    ChangeCells([&](TGridCells& Cells) { Cells.SetCell(editCol, editRow, text); });
    app.Raise(OnEditingDone, editCol, editRow);
  }
  static LRESULT CALLBACK EditorSubclassProc(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam,
                                             UINT_PTR /*Id*/, DWORD_PTR Data) {
    auto* self = reinterpret_cast<TWin32StringGrid*>(Data);
    switch (Msg) {
      case WM_GETDLGCODE:
        if (WParam == VK_RETURN || WParam == VK_ESCAPE) return DLGC_WANTALLKEYS;
        break;
      case WM_KEYDOWN:
        if (WParam == VK_RETURN || WParam == VK_ESCAPE) {
          try {
            self->FinishEdit(WParam == VK_RETURN);
          } catch (...) {
          }
          return 0;
        }
        break;
      case WM_CHAR:
        if (WParam == L'\r' || WParam == 27) return 0;  // no beep
        break;
      case WM_KILLFOCUS:
        if (self->editing) self->Defer(EndEdit);
        break;
      case WM_NCDESTROY:
        ::RemoveWindowSubclass(Window, EditorSubclassProc, 1);
        break;
    }
    return ::DefSubclassProc(Window, Msg, WParam, LParam);
  }

  TGridCells cells;
  TContainer* container;
  int col = 0, row = 1;
  HWND editor = nullptr;
  bool editing = false;
  int editCol = 0, editRow = 1;
};

}  // namespace

std::unique_ptr<TComponent> CreateStringGrid(TWin32Application& App, TContainer* Parent,
                                             const TControlDesign& Design) {
  return std::make_unique<TWin32StringGrid>(App, Parent, Design);
}

std::unique_ptr<TComponent> CreatePreviewList(TWin32Application& App, TContainer* Parent,
                                              const TControlDesign& Design) {
  return std::make_unique<TWin32PreviewList>(App, Parent, Design);
}

}  // namespace tessaloom::win32
