// TForm1: the main window. It wires the controls, the context menu, the
// mouse gestures and the keyboard to the document and the picture
// operations; the operations themselves live below it and know no window.
#pragma once

#include "platform/Types.h"
#include "resample/Filters.h"
#include "ui/Dialogs.h"
#include "ui/Document.h"
#include "ui/WindowSettings.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <future>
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
    // dialogs: null opens Qt's own dialogs. settings: what the window starts
    // with (TWindowSettings::Load() for the remembered ones); it writes them
    // back when it closes.
    explicit TForm1(std::unique_ptr<TDialogs> dialogs = nullptr,
                    const TWindowSettings& settings = TWindowSettings(), QWidget* parent = nullptr);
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
    // did and why not. Reports nothing itself and asks nothing.
    TLoadResult LoadDocument(const QString& name);
    // Load, Reload and the command line: a failure's own text is reported.
    // A JPEG much larger than the view shows at once as a reduced preview
    // while the full picture is read on a worker thread; the document and
    // caption change only when it is in.
    void OpenFile(const QString& name);
    // Whether a preview shows while the full picture is read.
    bool Loading() const { return FLoading.valid(); }
    // Waits, with the busy cursor, for the full picture of a preview and
    // makes it the document, or reports why it could not be read. Every
    // input to the window does this first.
    void FinishLoading();
    // How the full picture is read; tests hold it back or make it fail.
    using TPictureReader = std::function<TReadPicture(const std::string&)>;
    void SetPictureReader(TPictureReader reader) { FReader = std::move(reader); }
    // When the picture has changed since it was loaded or saved, asks
    // whether to save it first; false when the user cancels (or the save
    // did not happen) and the document must stay.
    bool MaySetDocumentAside();
    // The settings as the window holds them now.
    TWindowSettings CurrentSettings() const;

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
    void Redo1Click();
    void Copy1Click();
    void Paste1Click();
    void Save1Click();
    void Saveas1Click();
    void SaveQuality1Click();
    void KeepCameraData1Click();
    void ActualSize1Click();
    void Fit1Click();
    void Bar1Click();
    void EXIT1Click();

    // A file drop: the count and the first file's full path.
    void DropFiles(const QStringList& paths);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void CreateMenu();
    void ArrangeOptionsBar();
    void ApplySettings(const TWindowSettings& settings);
    // Greys out what needs a picture, a file name or a history step.
    void UpdateActions();
    void CancelGesture();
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
    // Save and Save as..: true when the picture was written.
    bool SaveDocument();
    bool SaveDocumentAs();
    void SaveTo(const QString& fileName);
    void PictureChanged();
    void DocumentReplaced();
    // Shows a large JPEG's reduced decode and reads the picture on a worker;
    // false when the file takes a plain load. A failure of the full read is
    // reported with failureMessage, or the error report when it is empty.
    bool StartPreviewedLoad(const QString& name, const QString& failureMessage = {});
    int AspectItem() const;

    // The one rule of every command that changes the picture: the operation
    // runs under a busy cursor on a working copy, which becomes the picture
    // (and the old picture an undo step) only when it succeeds and changed
    // something; the view repaints also after a failure, and the caption is
    // refreshed where it says so (sharpen keeps the size and the caption).
    // A failure reaches the error report with everything as it was.
    enum class TCaption { Refresh, Keep };
    template <typename Operation> void ChangePicture(TCaption caption, Operation&& operation);

    // Runs a handler; any failure reaches the one error report.
    template <typename Handler> void Guard(Handler&& handler);

    std::unique_ptr<Ui::Form1> FUi;
    std::unique_ptr<TDialogs> FDialogs;
    QMenu* FPopupMenu = nullptr; // owned by the window
    QStringList FOpenFilters;
    TDocument FDocument;

    TWindowSettings FSettings; // those not kept in the controls

    bool FStripActive = false;
    bool FFreeActive = false;
    // Where the button went down, and whether the pointer has since gone far
    // enough from there for a strip to be a crop rather than a slip.
    TPoint FPressPoint;
    bool FStripMoved = false;
    // The keys that started the free rectangle (Alt, Shift or both): the
    // release crops while one of them is still held.
    Qt::KeyboardModifiers FFreeKeys;
    TRect FSelection;
    TPoint FAspect;

    // A load in progress behind a preview.
    TPictureReader FReader = &TDocument::ReadPicture;
    TBitmap FPreview;
    QString FLoadingName;
    QString FCaptionBeforeLoading;
    QString FLoadFailureMessage;
    std::future<TReadPicture> FLoading;
};

} // namespace quillora
