// TForm1: the main window. It wires the controls, the context menu, the
// mouse gestures and the keyboard to the document and the picture
// operations; the operations themselves live below it and know no window.
#pragma once

#include "platform/Types.h"
#include "resample/Filters.h"
#include "ui/Dialogs.h"
#include "ui/Document.h"

#include <QStringList>
#include <QWidget>

#include <memory>

class QAction;
class QMenu;

namespace Ui {
class Form1;
}

namespace quillora {

class TForm1 : public QWidget {
    Q_OBJECT

  public:
    // dialogs: null opens Qt's own dialogs.
    explicit TForm1(std::unique_ptr<TDialogs> dialogs = nullptr, QWidget* parent = nullptr);
    ~TForm1() override;

    TDocument& Document() { return FDocument; }
    Ui::Form1& Controls() { return *FUi; }
    QMenu& PopupMenu1() { return *FPopupMenu; }
    QAction* MenuAction(const char* name) const;
    const QStringList& OpenFilters() const { return FOpenFilters; }

    // State of the crop gestures.
    bool StripActive() const { return FStripActive; }
    bool FreeActive() const { return FFreeActive; }
    TRect Selection() const { return FSelection; }

    void UpdateCaption();
    // Replaces the document from a picture file; the result tells whether it
    // did and why not. Reports nothing itself.
    TLoadResult LoadDocument(const QString& name);
    // Load, Reload and the command line: a failure's own text is reported.
    void OpenFile(const QString& name);
    // The files named on the command line (as a file manager's "Open with"
    // passes them).
    void OpenCommandLine(const QStringList& paths);

    // The commands of the context menu.
    void Load1Click();
    void Reload1Click();
    void View1Click();
    void Width1Click();
    void Height1Click();
    void Rotateright1Click();
    void Rotateleft1Click();
    void Frame1Click();
    void Sharpen1Click();
    void Undo1Click();
    void Copy1Click();
    void Paste1Click();
    void Save1Click();
    void Saveas1Click();
    void Bar1Click();
    void EXIT1Click();

    // A file drop: the count and the first file's full path.
    void DropFiles(const QStringList& paths);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void CreateMenu();
    void ArrangeOptionsBar();
    void Image1MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void Image1MouseMove(Qt::KeyboardModifiers shift, int x, int y);
    void Image1MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void Shape1MouseDown(Qt::MouseButton button);
    void AspectsClick();
    bool FormKeyDown(int key, Qt::KeyboardModifiers shift);

    void DrawSelection(const TRect& rect);
    TRect CurrentStrip(int x, int y);
    void CropToSelection();
    void ResizeTo(const TRect& target);
    void ResizeByTyped(bool byWidth);
    void SaveTo(const QString& fileName);
    void PictureChanged();
    int AspectItem() const;

    // The one rule of every command that changes the picture: take the undo
    // copy first where it says so, run the operation under a busy cursor,
    // repaint (also after a failure), and refresh the caption where it says
    // so. A failure reaches the error report with the caption unrefreshed.
    //
    //   command                          undo copy   caption
    //   resize to view, width, height    Take        Refresh
    //   rotate right, rotate left        Skip        Refresh
    //   frame                            Take        Refresh
    //   sharpen                          Take        Keep
    //   crop (strip or free rectangle)   Take        Refresh
    //   paste                            Take        Refresh
    //   load, reload, drop               Skip        Refresh
    enum class TUndo { Take, Skip };
    enum class TCaption { Refresh, Keep };
    template <typename Operation>
    void ChangePicture(TUndo undo, TCaption caption, Operation&& operation);

    // Runs a handler; any failure reaches the one error report.
    template <typename Handler> void Guard(Handler&& handler);

    std::unique_ptr<Ui::Form1> FUi;
    std::unique_ptr<TDialogs> FDialogs;
    QMenu* FPopupMenu = nullptr; // owned by the window
    QStringList FOpenFilters;
    TDocument FDocument;

    bool FStripActive = false;
    bool FFreeActive = false;
    // The keys that started the free rectangle (Alt, Shift or both): the
    // release crops while one of them is still held.
    Qt::KeyboardModifiers FFreeKeys;
    TRect FSelection;
    TPoint FAspect;
};

} // namespace quillora
