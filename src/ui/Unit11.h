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
    // Opens a file as Load does (used for the command line's file argument).
    bool LoadDocument(const QString& name);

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
    void ResizeTo(const TRect& target, TResampleFilter filter);
    void ResizeByTyped(bool byWidth);
    void SaveTo(const QString& fileName);
    void PictureChanged();
    int AspectItem() const;

    // Runs a handler; any failure reaches the one error report.
    template <typename Handler> void Guard(Handler&& handler);

    std::unique_ptr<Ui::Form1> FUi;
    std::unique_ptr<TDialogs> FDialogs;
    QMenu* FPopupMenu = nullptr; // owned by the window
    QStringList FOpenFilters;
    TDocument FDocument;

    bool FStripActive = false;
    bool FFreeActive = false;
    TRect FSelection;
    TPoint FAspect;
};

} // namespace quillora
