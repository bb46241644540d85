/*
 * Runs the picture window: a view of one document, a popup menu whose items are also window
 * shortcuts, crop gestures drawn with the mouse, and file, clipboard and drop commands. Every
 * event handler runs through Guard, which turns an exception into an error dialog. Each edit goes
 * through ChangePicture, which ends any gesture, applies the operation to the document under a
 * busy cursor and repaints. A large JPEG loads in two steps: a screen-sized preview appears at
 * once while a worker thread reads the full picture into FLoading, and FinishLoading adopts that
 * result before any command or input acts. Settings come in through ApplySettings and go out
 * through CurrentSettings.
 */
#include "ui/Unit11.h"

#include "ui_Unit11.h"

#include "complib/PictureOperations.h"
#include "files/readers/JpegPreview.h"
#include "files/save2file.h"
#include "platform/Errors.h"
#include "platform/Graphic.h"
#include "platform/Picture.h"
#include "ui/ClipboardBitmap.h"
#include "ui/CropSelection.h"
#include "ui/DialogFilters.h"
#include "ui/ErrorReport.h"
#include "ui/ImageRect.h"
#include "ui/SaveNames.h"
#include "ui/TypedSize.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <system_error>
#include <utility>

namespace quillora {

namespace {

// A busy cursor while a load, an operation or a save runs.
class TBusyCursor {
  public:
    // Qt keeps override cursors on a stack, so each instance pushes one cursor and its destructor
    // pops exactly that one, even when the work in between throws.
    TBusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};

// Only red, green and blue are carried over; the colour's alpha is dropped.
TColor ToColor(const QColor& c) {
    return RGBColor(static_cast<uint8_t>(c.red()), static_cast<uint8_t>(c.green()),
                    static_cast<uint8_t>(c.blue()));
}

QStringList ToQStringList(const std::vector<std::string>& items) {
    QStringList list;
    for (const std::string& item : items) {
        list.push_back(QString::fromStdString(item));
    }
    return list;
}

std::string ToName(const QString& text) {
    return text.toStdString(); // file names are UTF-8 byte strings
}

// A spin box's value is its text as typed, or 0 when that is not a number.
int SpinValue(const QSpinBox* box) {
    // cleanText leaves out the box's prefix and suffix, so only the typed digits are converted; an
    // empty box gives 0.
    bool ok = false;
    const int value = box->cleanText().toInt(&ok);
    return ok ? value : 0;
}

} // namespace

TForm1::TForm1(std::unique_ptr<TDialogs> dialogs, const TWindowSettings& settings, QWidget* parent)
    : QWidget(parent), FUi(std::make_unique<Ui::Form1>()), FDialogs(std::move(dialogs)) {
    // The designer's widgets must exist before ArrangeOptionsBar moves them.
    FUi->setupUi(this);
    ArrangeOptionsBar();
    // A caller may pass its own TDialogs; null falls back to Qt's dialogs, parented to this
    // window.
    if (!FDialogs) {
        FDialogs = std::make_unique<TQtDialogs>(this);
    }
    // The view holds a pointer to the document's bitmap rather than a copy, so later edits show
    // after a repaint.
    FUi->Image1->SetPicture(&FDocument.Picture());
    FOpenFilters = ToQStringList(QtNameFilters(GraphicFilter(TGraphicClassRef)));
    // The menu must exist before ApplySettings and UpdateActions, because both find items by name
    // through MenuAction.
    CreateMenu();

    // Each view signal is wrapped in Guard, so a failure in a gesture is shown as a dialog instead
    // of leaving the Qt event loop.
    connect(FUi->Image1, &TImageRect::MouseDown, this,
            [this](Qt::MouseButton b, Qt::KeyboardModifiers m, int x, int y) {
                Guard([&] { Image1MouseDown(b, m, x, y); });
            });
    connect(FUi->Image1, &TImageRect::MouseMove, this,
            [this](Qt::KeyboardModifiers m, int x, int y) {
                Guard([&] { Image1MouseMove(m, x, y); });
            });
    connect(FUi->Image1, &TImageRect::MouseUp, this,
            [this](Qt::MouseButton b, Qt::KeyboardModifiers m, int x, int y) {
                Guard([&] { Image1MouseUp(b, m, x, y); });
            });
    // While a crop is being dragged, the context menu stays closed so a right click cannot break
    // into the gesture.
    connect(FUi->Image1, &TImageRect::ContextMenuRequested, this, [this](const QPoint& at) {
        if (!FStripActive && !FFreeActive) {
            FPopupMenu->popup(at);
        }
    });
    connect(FUi->Image1, &TImageRect::PaintFailed, this, [this](const QString& text) {
        FDialogs->ShowError(QString::fromStdString(ErrorReportText(text.toStdString())));
    });
    connect(FUi->Shape1, &TShape::MouseDown, this,
            [this](Qt::MouseButton b) { Guard([&] { Shape1MouseDown(b); }); });
    // Every ratio item re-runs AspectsClick, so the two custom-ratio boxes are enabled only while
    // the last item is chosen.
    for (QRadioButton* item :
         {FUi->Aspect0, FUi->Aspect1, FUi->Aspect2, FUi->Aspect3, FUi->Aspect4, FUi->Aspect5}) {
        connect(item, &QRadioButton::clicked, this, [this] { Guard([&] { AspectsClick(); }); });
    }

    ApplySettings(settings);
    // Sets the menu items to match the document as it stands when the window opens.
    UpdateActions();

    // The view holds the keyboard, so that an arrow key never changes the
    // ratio unseen; the ratio items take the focus only by Tab.
    for (QRadioButton* item :
         {FUi->Aspect0, FUi->Aspect1, FUi->Aspect2, FUi->Aspect3, FUi->Aspect4, FUi->Aspect5}) {
        item->setFocusPolicy(Qt::TabFocus);
    }
    FUi->Image1->setFocusPolicy(Qt::StrongFocus);
    FUi->Image1->setFocus();
    setAcceptDrops(true);
    // The window sees every key before the focused control.
    qApp->installEventFilter(this);
}

TForm1::~TForm1() {
    // Removing the filter first means no application event reaches this window while its members
    // are being destroyed.
    qApp->removeEventFilter(this);
    if (FLoading.valid()) {
        FLoading.wait(); // the worker reads into nothing of the window
    }
}

void TForm1::CreateMenu() {
    FPopupMenu = new QMenu(this); // NOLINT: owned by its Qt parent
    FPopupMenu->setObjectName("PopupMenu1");
    // Every item is also the window's, so that its shortcut works with the
    // menu closed.
    auto add = [this](QMenu* menu, const char* name, const char* caption, void (TForm1::*handler)(),
                      QList<QKeySequence> keys = {}) {
        QAction* action = menu->addAction(QString::fromUtf8(caption));
        action->setObjectName(name);
        // An empty key list leaves the item without a shortcut.
        action->setShortcuts(keys);
        action->setShortcutVisibleInContextMenu(true);
        addAction(action);
        connect(action, &QAction::triggered, this, [this, handler] {
            Guard([&] {
                // Every command sees the full picture, not a preview.
                FinishLoading();
                (this->*handler)();
            });
        });
        // The action is returned so the caller can make it checkable.
        return action;
    };
    add(FPopupMenu, "Load1", "Load", &TForm1::Load1Click, {QKeySequence(Qt::CTRL | Qt::Key_O)});
    add(FPopupMenu, "Reload1", "Reload", &TForm1::Reload1Click, {QKeySequence(Qt::Key_F5)});
    QMenu* resize = FPopupMenu->addMenu("Resize");
    // The submenu's action gets a name so UpdateActions can enable and disable it with the picture
    // commands.
    resize->menuAction()->setObjectName("Resize1");
    add(resize, "View1", "View", &TForm1::View1Click);
    add(resize, "Width1", "Width", &TForm1::Width1Click);
    add(resize, "Height1", "Height", &TForm1::Height1Click);
    add(FPopupMenu, "Rotateright1", "Rotate right", &TForm1::Rotateright1Click,
        {QKeySequence(Qt::CTRL | Qt::Key_R)});
    add(FPopupMenu, "Rotateleft1", "Rotate left", &TForm1::Rotateleft1Click,
        {QKeySequence(Qt::CTRL | Qt::Key_L)});
    add(FPopupMenu, "Frame1", "Frame", &TForm1::Frame1Click);
    add(FPopupMenu, "Sharpen1", "Sharpen", &TForm1::Sharpen1Click);
    FPopupMenu->addSeparator()->setObjectName("N1");
    add(FPopupMenu, "Undo1", "Undo", &TForm1::Undo1Click, {QKeySequence(Qt::CTRL | Qt::Key_Z)});
    add(FPopupMenu, "Redo1", "Redo", &TForm1::Redo1Click,
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    add(FPopupMenu, "Copy1", "Copy", &TForm1::Copy1Click, {QKeySequence(Qt::CTRL | Qt::Key_C)});
    add(FPopupMenu, "Paste1", "Paste", &TForm1::Paste1Click, {QKeySequence(Qt::CTRL | Qt::Key_V)});
    add(FPopupMenu, "Save1", "Save", &TForm1::Save1Click, {QKeySequence(Qt::CTRL | Qt::Key_S)});
    add(FPopupMenu, "Saveas1", "Save as..", &TForm1::Saveas1Click,
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)});
    add(FPopupMenu, "SaveQuality1", "Save quality..", &TForm1::SaveQuality1Click);
    // When a checkable action is triggered, Qt toggles it first, so KeepCameraData1Click reads the
    // new state.
    add(FPopupMenu, "KeepCameraData1", "Keep camera data", &TForm1::KeepCameraData1Click)
        ->setCheckable(true);
    FPopupMenu->addSeparator()->setObjectName("N2");
    add(FPopupMenu, "ActualSize1", "Actual size", &TForm1::ActualSize1Click,
        {QKeySequence(Qt::Key_1)});
    add(FPopupMenu, "Fit1", "Fit to window", &TForm1::Fit1Click, {QKeySequence(Qt::Key_0)});
    FPopupMenu->addSeparator()->setObjectName("N3");
    QAction* bar = add(FPopupMenu, "Bar1", "Show options bar", &TForm1::Bar1Click);
    bar->setCheckable(true);
    // ApplySettings later sets this check from the stored options.
    bar->setChecked(true);
    add(FPopupMenu, "EXIT1", "EXIT", &TForm1::EXIT1Click, {QKeySequence(Qt::CTRL | Qt::Key_Q)});
}

// The options bar keeps its controls at their natural sizes, left to right,
// whatever the font; a window narrower than the bar cuts it off at the right
// rather than squeezing the ratio items.
void TForm1::ArrangeOptionsBar() {
    Ui::Form1& ui = *FUi;
    ui.Panel1->ensurePolished(); // the group's style sheet sets its items' font
    // The group keeps its position and height and takes its hinted width. Because QRect::right is
    // left plus width minus one, a group at x 10 that is 200 wide ends at 209, and the spin box
    // goes to 216.
    const QRect group(ui.Aspects->pos(),
                      QSize(ui.Aspects->sizeHint().width(), ui.Aspects->height()));
    ui.Aspects->setGeometry(group);
    ui.SpinEdit1->move(group.right() + 7, ui.SpinEdit1->y());
    ui.Shape1->move(ui.SpinEdit1->geometry().right() + 6, ui.Shape1->y());
}

QAction* TForm1::MenuAction(const char* name) const {
    // findChild searches all descendants, so items in the Resize submenu are found too. Each name
    // must match one given in CreateMenu.
    return FPopupMenu->findChild<QAction*>(name);
}

template <typename Handler> void TForm1::Guard(Handler&& handler) {
    try {
        handler();
    } catch (const std::bad_alloc&) {
        // Sizes are checked before they are allocated; this is the machine
        // running short all the same, said in the program's words.
        FDialogs->ShowError(QString::fromStdString(ErrorReportText(SOutOfMemory)));
    } catch (const std::exception& e) {
        FDialogs->ShowError(QString::fromStdString(ErrorReportText(e.what())));
    } catch (...) {
        // Any thrown type that is not a std::exception ends up here.
        FDialogs->ShowError("Unexpected failure.");
    }
}

void TForm1::PictureChanged() {
    FUi->Image1->PictureChanged();
}

void TForm1::DocumentReplaced() {
    // Any selection refers to the old picture, so it ends before the repaint, the caption and the
    // menu states are refreshed.
    CancelGesture();
    PictureChanged();
    UpdateCaption();
    UpdateActions();
}

void TForm1::UpdateActions() {
    const bool picture = !FDocument.Empty();
    for (const char* name :
         {"Resize1", "View1", "Width1", "Height1", "Rotateright1", "Rotateleft1", "Frame1",
          "Sharpen1", "Copy1", "Save1", "Saveas1", "ActualSize1", "Fit1"}) {
        MenuAction(name)->setEnabled(picture);
    }
    // Reload needs a file name, so a pasted picture cannot be reloaded.
    MenuAction("Reload1")->setEnabled(!FDocument.FileName().empty());
    MenuAction("Undo1")->setEnabled(FDocument.History().CanUndo());
    MenuAction("Redo1")->setEnabled(FDocument.History().CanRedo());
}

void TForm1::ApplySettings(const TWindowSettings& settings) {
    // The whole struct is kept, so fields no control shows, such as folders and save quality,
    // survive to CurrentSettings.
    FSettings = settings;
    // Empty geometry leaves Qt's default placement.
    if (!settings.Geometry.isEmpty()) {
        restoreGeometry(settings.Geometry);
    }
    FUi->Panel1->setVisible(settings.OptionsBarShown);
    MenuAction("Bar1")->setChecked(settings.OptionsBarShown);
    MenuAction("KeepCameraData1")->setChecked(settings.KeepCameraData);
    QRadioButton* items[] = {FUi->Aspect0, FUi->Aspect1, FUi->Aspect2,
                             FUi->Aspect3, FUi->Aspect4, FUi->Aspect5};
    // The clamp maps an index out of range to the nearest item; for example, a stored 9 checks the
    // sixth.
    items[std::clamp(settings.AspectItem, 0, 5)]->setChecked(true);
    // setChecked from code does not emit clicked, so the boxes' enabled state is set here by hand.
    AspectsClick();
    FUi->SpinEdit2->setValue(settings.UserAspectX);
    FUi->SpinEdit3->setValue(settings.UserAspectY);
    FUi->SpinEdit1->setValue(settings.FrameWidth);
    FUi->Shape1->SetBrushColor(settings.FrameBand);
    FUi->Shape1->SetPenColor(settings.FrameEdge);
}

TWindowSettings TForm1::CurrentSettings() const {
    // Starts from FSettings so the remembered folders, type and quality carry over, and only the
    // controls' current states are read on top.
    TWindowSettings settings = FSettings;
    settings.Geometry = saveGeometry();
    // isHidden is used because it reflects the bar's own flag, while isVisible is also false
    // whenever the window itself is not shown.
    settings.OptionsBarShown = !FUi->Panel1->isHidden();
    // This is -1 when no ratio item is checked; ApplySettings clamps it back to the first item.
    settings.AspectItem = AspectItem();
    settings.UserAspectX = SpinValue(FUi->SpinEdit2);
    settings.UserAspectY = SpinValue(FUi->SpinEdit3);
    settings.FrameWidth = SpinValue(FUi->SpinEdit1);
    settings.FrameBand = FUi->Shape1->BrushColor();
    settings.FrameEdge = FUi->Shape1->PenColor();
    return settings;
}

void TForm1::UpdateCaption() {
    TImageRect& view = *FUi->Image1;
    // A preview is laid out as the full picture it stands for, so the
    // caption tells that picture's sizes from the start.
    const int32_t width = view.PreviewShown() ? view.ShownWidth() : FDocument.Picture().Width();
    const int32_t height = view.PreviewShown() ? view.ShownHeight() : FDocument.Picture().Height();
    // An empty window with no preview keeps whatever title it has.
    if (!view.PreviewShown() && FDocument.Empty()) {
        return;
    }
    // The size the picture takes on screen, as opposed to its own pixel size.
    const int32_t sw = view.DisplayWidth();
    const int32_t sh = view.DisplayHeight();
    if (FStripActive || FFreeActive) {
        // The size the crop will have, in whichever direction it was dragged.
        const TRect selection = NormalizedRect(FSelection);
        const std::string text =
            CropSizeCaption(width, height, sw, sh, selection.Right - selection.Left,
                            selection.Bottom - selection.Top);
        // An empty caption text leaves the title as it was.
        if (!text.empty()) {
            setWindowTitle(QString::fromStdString(text));
        }
        return;
    }
    // Only a one-character ASCII decimal separator is passed to SizeCaption; any other falls back
    // to '.', while a comma locale gives ','.
    const QString separator = QLocale().decimalPoint();
    const char decimal = separator.size() == 1 && separator[0].unicode() < 128
                             ? static_cast<char>(separator[0].unicode())
                             : '.';
    setWindowTitle(QString::fromStdString(SizeCaption(sw, sh, width, height, decimal)));
}

template <typename Operation> void TForm1::ChangePicture(TCaption caption, Operation&& operation) {
    // A selection made on the picture before cannot crop the one after.
    CancelGesture();
    {
        // The destructor repaints even when the operation throws, so the view shows whatever state
        // the document kept.
        struct Repaint {
            TForm1* Form;
            ~Repaint() { Form->PictureChanged(); }
        } repaint{this};
        // Declared after repaint, the cursor is destroyed first, so it is restored before the
        // repaint runs.
        TBusyCursor busy;
        FDocument.Change(operation);
    }
    UpdateActions();
    // Sharpen passes Keep because it does not change the picture's size.
    if (caption == TCaption::Refresh) {
        UpdateCaption();
    }
}

TLoadResult TForm1::LoadDocument(const QString& name) {
    TLoadResult result;
    {
        TBusyCursor busy;
        // The busy cursor covers only the read; the dialogs that may follow show the normal
        // cursor.
        result = FDocument.LoadDocument(ToName(name));
    }
    // This runs whether or not the load succeeded, so the view and menu match whatever the
    // document now holds.
    DocumentReplaced();
    if (result && !result.Damage.empty()) {
        // Once, over the picture that has just appeared: it loaded, but not whole.
        FUi->Image1->ShowNotice(QString::fromStdString("The file is damaged (" + result.Damage +
                                                       "); the picture may be incomplete"));
    }
    return result;
}

namespace {

// Below this many pixels a plain load is quick enough.
constexpr int64_t kPreviewFromPixels = 4'000'000;

bool StartsAsJpeg(const QByteArray& bytes) {
    // Checks for the JPEG start-of-image marker followed by the first byte of the next marker.
    return bytes.size() >= 3 && static_cast<uint8_t>(bytes[0]) == 0xFF &&
           static_cast<uint8_t>(bytes[1]) == 0xD8 && static_cast<uint8_t>(bytes[2]) == 0xFF;
}

} // namespace

bool TForm1::StartPreviewedLoad(const QString& name, const QString& failureMessage) {
    TImageRect& view = *FUi->Image1;
    // A preview is sized to fit the viewport, so a view at actual size always takes the plain
    // load.
    if (view.ActualSize()) {
        return false;
    }
    QFile file(name);
    // peek reads ahead without moving the file position; a file that cannot be opened or does not
    // start as a JPEG goes to the plain load.
    if (!file.open(QIODevice::ReadOnly) || !StartsAsJpeg(file.peek(3))) {
        return false;
    }
    const QByteArray bytes = file.readAll();
    // The preview is asked for in device pixels; for example, an 800 x 600 viewport at ratio 1.5
    // asks for 1200 x 900.
    const qreal ratio = view.viewport()->devicePixelRatioF();
    TBitmap preview;
    TFullSize full;
    try {
        full = ReadJpegPreview(ByteSpan(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                        static_cast<size_t>(bytes.size())),
                               static_cast<int32_t>(std::ceil(view.viewport()->width() * ratio)),
                               static_cast<int32_t>(std::ceil(view.viewport()->height() * ratio)),
                               preview);
    } catch (...) {
        return false; // the plain load reports it
    }
    // Small pictures, and pictures whose preview is no smaller than the full image, load plainly.
    // For example, 2000 x 1500 is 3,000,000 pixels, which is under the limit.
    if (int64_t{full.Width} * full.Height < kPreviewFromPixels || preview.Width() >= full.Width) {
        return false;
    }
    try {
        // The worker gets its own copy of FReader and the file name. It uses this only to queue a
        // call back onto the window's thread.
        FLoading = std::async(std::launch::async, [this, reader = FReader, file = ToName(name)] {
            TReadPicture read = reader(file);
            // Shown as soon as the window is idle, unless an input took it first.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // valid() is false once FinishLoading has already taken the result through an
                    // input or command, and the zero wait keeps this call from blocking.
                    if (FLoading.valid() &&
                        FLoading.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
                        Guard([&] { FinishLoading(); });
                    }
                },
                Qt::QueuedConnection);
            // The read picture becomes the future's value for FinishLoading.
            return read;
        });
    } catch (const std::system_error&) {
        // std::async throws system_error when it cannot start a thread.
        return false; // no thread to spare: load as before
    }
    // The window's state changes only after the worker has started, so every failure above leaves
    // the window as it was.
    CancelGesture();
    FPreview.Assign(&preview);
    FLoadingName = name;
    FLoadFailureMessage = failureMessage;
    // The title is saved so that a failed load can put it back.
    FCaptionBeforeLoading = windowTitle();
    // The view lays the preview out as if it were the full picture, at the sizes read from the
    // file.
    view.SetPreview(&FPreview, full.Width, full.Height);
    UpdateCaption();
    return true;
}

void TForm1::FinishLoading() {
    // get() leaves FLoading invalid, so a second call, and every call with no load pending,
    // returns here at once.
    if (!FLoading.valid()) {
        return;
    }
    TReadPicture read;
    {
        TBusyCursor busy;
        // Blocks until the worker is done, under a busy cursor.
        read = FLoading.get();
    }
    const QString name = std::exchange(FLoadingName, QString());
    // The view is pointed back at the document before the preview is emptied, so it never refers
    // to a released bitmap.
    FUi->Image1->SetPicture(&FDocument.Picture());
    FPreview.Assign(nullptr);
    const TLoadResult result = FDocument.Adopt(ToName(name), std::move(read));
    if (!result) {
        setWindowTitle(FCaptionBeforeLoading); // an empty window keeps its own
    }
    DocumentReplaced();
    if (!result) {
        // Without a message of its own, the reader's error text is shown; DropFiles passes its
        // fixed message instead.
        if (FLoadFailureMessage.isEmpty()) {
            FDialogs->ShowError(QString::fromStdString(ErrorReportText(result.Error)));
        } else {
            FDialogs->ShowMessage(FLoadFailureMessage);
        }
    } else if (!result.Damage.empty()) {
        // Once, over the picture that has just appeared: it loaded, but not whole.
        FUi->Image1->ShowNotice(QString::fromStdString("The file is damaged (" + result.Damage +
                                                       "); the picture may be incomplete"));
    }
}

void TForm1::OpenFile(const QString& name) {
    // FLoading holds only one load, so any earlier one is adopted before a new one starts.
    FinishLoading();
    if (StartPreviewedLoad(name)) {
        return;
    }
    if (const TLoadResult result = LoadDocument(name); !result) {
        FDialogs->ShowError(QString::fromStdString(ErrorReportText(result.Error)));
    }
}

bool TForm1::MaySetDocumentAside() {
    // True means the caller may replace or close the document; an empty or unmodified document
    // needs no question.
    if (FDocument.Empty() || !FDocument.Modified()) {
        return true;
    }
    const std::string& name = FDocument.FileName();
    const QString shown =
        name.empty() ? QString("Untitled") : QString::fromStdString(FileNamePart(name));
    switch (FDialogs->AskSaveChanges(shown)) {
    case TSaveChangesAnswer::Save:
        // A save that is cancelled or fails returns false, which stops the replacement as well.
        return SaveDocument();
    case TSaveChangesAnswer::Discard:
        return true;
    case TSaveChangesAnswer::Cancel:
        break;
    }
    return false;
}

// --- mouse gestures ---------------------------------------------------------

int TForm1::AspectItem() const {
    // Returns -1 when no item is checked.
    const QRadioButton* items[] = {FUi->Aspect0, FUi->Aspect1, FUi->Aspect2,
                                   FUi->Aspect3, FUi->Aspect4, FUi->Aspect5};
    for (int i = 0; i < 6; ++i) {
        if (items[i]->isChecked()) {
            return i;
        }
    }
    return -1;
}

void TForm1::DrawSelection(const TRect& rect) {
    // The gesture code calls this twice with the same rectangle around each change, once to take
    // the old outline away and once to draw the new one.
    FUi->Image1->DrawFocusRect(rect);
}

TRect TForm1::CurrentStrip(int x, int y) {
    const TRect shown = FUi->Image1->DisplayRect();
    // The pointer is made relative to the shown picture for StripRect, and the strip is moved
    // back; with the picture at left 50, x 120 is passed as 70.
    return OffsetRect(StripRect(shown.Right - shown.Left, shown.Bottom - shown.Top, FAspect,
                                x - shown.Left, y - shown.Top),
                      shown.Left, shown.Top);
}

void TForm1::Image1MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
    if (FDocument.Empty()) {
        return;
    }
    // The press point lets MovedFarEnough tell a drag from a click.
    FPressPoint = TPoint{x, y};
    FStripMoved = false;
    if ((shift & Qt::ControlModifier) && button == Qt::LeftButton) {
        FStripActive = true;
        // The ratio is fixed at the press, so changing the options bar during the drag does not
        // alter the strip.
        FAspect = AspectForItem(AspectItem(), SpinValue(FUi->SpinEdit2), SpinValue(FUi->SpinEdit3));
        FSelection = CurrentStrip(x, y);
        DrawSelection(FSelection);
        UpdateCaption();
    }
    // Shift is the free rectangle's second key: many desktops take Alt + drag
    // to move the window.
    const Qt::KeyboardModifiers freeKeys = shift & (Qt::AltModifier | Qt::ShiftModifier);
    if (freeKeys != Qt::NoModifier && button == Qt::LeftButton) {
        FFreeActive = true;
        FFreeKeys = freeKeys;
        // The start is held inside the shown picture and the selection begins as one pixel, so
        // even a press in the margin gives a rectangle on the picture.
        const TPoint start = HoldInside(TPoint{x, y}, FUi->Image1->DisplayRect());
        FSelection = TRect{start.X, start.Y, start.X + 1, start.Y + 1};
        DrawSelection(FSelection);
        UpdateCaption();
    }
}

void TForm1::Image1MouseMove(Qt::KeyboardModifiers, int x, int y) {
    // Once the pointer has gone far enough, the flag stays set even if the pointer comes back.
    FStripMoved = FStripMoved || MovedFarEnough(FPressPoint, x, y);
    if (FStripActive) {
        // Erase the old outline, compute the new one from the pointer, then draw it.
        DrawSelection(FSelection);
        FSelection = CurrentStrip(x, y);
        DrawSelection(FSelection);
        UpdateCaption();
    }
    if (FFreeActive) {
        DrawSelection(FSelection);
        const TPoint end = HoldInside(TPoint{x, y}, FUi->Image1->DisplayRect());
        // The corner from the press stays fixed and the pointer, held inside the picture, moves
        // the opposite corner.
        FSelection = TRect{FSelection.Left, FSelection.Top, end.X, end.Y};
        DrawSelection(FSelection);
        UpdateCaption();
    }
}

void TForm1::Image1MouseUp(Qt::MouseButton, Qt::KeyboardModifiers shift, int x, int y) {
    FStripMoved = FStripMoved || MovedFarEnough(FPressPoint, x, y);
    if (FStripActive) {
        FStripActive = false;
        DrawSelection(FSelection);
        // A click or a slip of the hand crops nothing.
        if ((shift & Qt::ControlModifier) && FStripMoved) {
            CropToSelection();
        }
        UpdateCaption();
    }
    if (FFreeActive) {
        FFreeActive = false;
        DrawSelection(FSelection);
        // The crop happens only if one of the keys that started the rectangle is still held at
        // release.
        if ((shift & FFreeKeys) && IsCropSelection(FSelection)) {
            CropToSelection();
        }
        UpdateCaption();
    }
}

void TForm1::CancelGesture() {
    if (!FStripActive && !FFreeActive) {
        return;
    }
    FStripActive = false;
    FFreeActive = false;
    PictureChanged(); // clears the outlines
    UpdateCaption();
}

void TForm1::CropToSelection() {
    TImageRect& view = *FUi->Image1;
    const TRect shown = view.DisplayRect();
    const int32_t sw = shown.Right - shown.Left;
    const int32_t sh = shown.Bottom - shown.Top;
    // A shown size with no scale crops nothing.
    if (sw <= 0 || sh <= 0) {
        PictureChanged();
        return;
    }
    // Picture coordinates count from the shown picture's corner.
    const TRect selection = OffsetRect(NormalizedRect(FSelection), -shown.Left, -shown.Top);
    const TBitmap& picture = FDocument.Picture();
    const TRect source = CropSourceRect(selection, picture.Width(), picture.Height(), sw, sh);
    // The selection is mapped from screen size to picture pixels before the document changes.
    ChangePicture(TCaption::Refresh, [&](TBitmap& changed) { CropToRect(changed, source); });
}

// --- picture commands --------------------------------------------------------

// The filter follows the widths: Mitchell when the picture gets wider,
// Lanczos otherwise.
void TForm1::ResizeTo(const TRect& target) {
    // Mitchell is used for enlarging and Lanczos for everything else, chosen by comparing the
    // current width with the target width.
    ChangePicture(TCaption::Refresh, [&](TBitmap& picture) {
        ResizeGraphicToRect(picture, target, ResizeFilterFor(picture.Width(), target.Width()));
    });
}

// The size the fitted view shows, whichever view is shown.
void TForm1::View1Click() {
    if (!FDocument.Empty()) {
        // Resizes the picture to the rectangle the fitted view shows, whichever view is currently
        // shown.
        ResizeTo(FUi->Image1->FittedRect());
    }
}

void TForm1::ActualSize1Click() {
    // Any selection was drawn in the old scale, so it ends before the view switches.
    CancelGesture();
    FUi->Image1->SetActualSize(true);
    UpdateCaption();
}

void TForm1::Fit1Click() {
    CancelGesture();
    FUi->Image1->SetActualSize(false);
    UpdateCaption();
}

// The box starts with the current value, takes pixels or a share, shows the
// size that results, and refuses a size that cannot be made. "0" and the
// current value change nothing.
void TForm1::ResizeByTyped(bool byWidth) {
    // target is used both for the dialog's live check and for the final entry, so what is shown is
    // what gets applied.
    if (FDocument.Empty()) {
        return;
    }
    const TBitmap& picture = FDocument.Picture();
    const int32_t current = byWidth ? picture.Width() : picture.Height();
    const auto target = [&](const QString& entry) -> std::optional<TRect> {
        const auto n = ParseSizeEntry(ToName(entry), current);
        // A negative size is refused; "0" passes here so the check shows a result, and is stopped
        // after the dialog.
        if (!n || *n < 0) {
            return std::nullopt;
        }
        const TRect rect = byWidth ? RectForWidth(&picture, *n) : RectForHeight(&picture, *n);
        // A rectangle with a negative right or bottom is refused as well.
        if (rect.Right < 0 || rect.Bottom < 0) {
            return std::nullopt;
        }
        return rect;
    };
    const auto check = [&](const QString& entry) {
        const auto rect = target(entry);
        return rect ? TSizeCheck{true, QString("%1 x %2 pixels").arg(rect->Right).arg(rect->Bottom)}
                    : TSizeCheck{false, "Error converting size"};
    };
    // The box opens with the current size; for example, accepting "1600" unchanged, or "100%" of
    // 1600, resizes nothing.
    QString text = QString::number(current);
    if (!FDialogs->AskSize(byWidth ? "Set width" : "Set height", "Enter size in pixels", text,
                           check)) {
        return;
    }
    const auto rect = target(text);
    if (!rect || text.trimmed() == "0" || (byWidth ? rect->Right : rect->Bottom) == current) {
        return;
    }
    ResizeTo(*rect);
}

void TForm1::Width1Click() {
    ResizeByTyped(true);
}

void TForm1::Height1Click() {
    ResizeByTyped(false);
}

void TForm1::Rotateright1Click() {
    ChangePicture(TCaption::Refresh, [](TBitmap& p) { RotateRight(p); });
}

void TForm1::Rotateleft1Click() {
    ChangePicture(TCaption::Refresh, [](TBitmap& p) { RotateLeft(p); });
}

void TForm1::Frame1Click() {
    if (FDocument.Empty()) {
        return;
    }
    const TShape& swatch = *FUi->Shape1;
    ChangePicture(TCaption::Refresh, [&](TBitmap& p) {
        AddFrame(&p, ToColor(swatch.BrushColor()), ToColor(swatch.PenColor()),
                 SpinValue(FUi->SpinEdit1));
    });
}

void TForm1::Sharpen1Click() {
    if (!FDocument.Empty()) {
        ChangePicture(TCaption::Keep, [](TBitmap& p) { SharpenBitmap(p, 2.0F); });
    }
}

// --- file, clipboard and drop commands ------------------------------------------

void TForm1::Load1Click() {
    // Any unsaved changes are dealt with before the open dialog appears.
    if (!MaySetDocumentAside()) {
        return;
    }
    // The shown file's folder; without one, the folder opened from last.
    const std::string& name = FDocument.FileName();
    const QString folder =
        name.empty() ? FSettings.OpenFolder : QString::fromStdString(NamePath(name));
    if (const auto path = FDialogs->OpenPicture(FOpenFilters, folder)) {
        // Settings are saved under their own Guard, so a failure there is reported but does not
        // stop the file from opening.
        FSettings.OpenFolder = QString::fromStdString(NamePath(ToName(*path)));
        Guard([&] { CurrentSettings().Save(); });
        OpenFile(*path);
    }
}

void TForm1::Reload1Click() {
    // Reloading reads the file again from disk, after any unsaved changes have been dealt with.
    if (!FDocument.FileName().empty() && MaySetDocumentAside()) {
        OpenFile(QString::fromStdString(FDocument.FileName()));
    }
}

void TForm1::Undo1Click() {
    // Undo and Redo return false when there was nothing to step to, and then nothing is redrawn.
    if (FDocument.Undo()) {
        DocumentReplaced();
    }
}

void TForm1::Redo1Click() {
    if (FDocument.Redo()) {
        DocumentReplaced();
    }
}

void TForm1::Copy1Click() {
    if (FDocument.Empty()) {
        return;
    }
    TBusyCursor busy;
    // The full picture is put on the clipboard, not the scaled view.
    QGuiApplication::clipboard()->setImage(BitmapToImage(FDocument.Picture()));
}

// A pasted picture is a new document: it starts its own history, has no
// name, and asks first for the changes of the one it replaces.
void TForm1::Paste1Click() {
    // The clipboard is checked before asking about changes, so an empty clipboard costs no
    // question.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (data == nullptr || !data->hasImage()) {
        FDialogs->ShowMessage("The clipboard holds no picture");
        return;
    }
    if (!MaySetDocumentAside()) {
        return;
    }
    TBitmap pasted;
    {
        TBusyCursor busy;
        ImageToBitmap(QGuiApplication::clipboard()->image(), pasted);
    }
    // The clipboard can say it holds an image that still converts to nothing.
    if (pasted.Empty()) {
        FDialogs->ShowMessage("The clipboard holds no picture");
        return;
    }
    FDocument.StartNew(pasted);
    DocumentReplaced();
}

void TForm1::SaveTo(const QString& fileName) {
    std::string saved;
    {
        TBusyCursor busy;
        // The remembered quality goes only to the formats that have one.
        const TSaveFormat* format = FindSaveFormat(ToName(fileName));
        TSaveQuality quality;
        if (format != nullptr && format->WriteAtQuality != nullptr) {
            quality.Quality = FSettings.SaveQuality;
        }
        TSaveExtras extras;
        if (FSettings.KeepCameraData) {
            extras.Exif = FDocument.Exif();
        }
        SaveGraphicToFile(ToName(fileName), FDocument.Picture(), 0, false, saved, quality, extras);
    }
    // MarkSaved is reached only if SaveGraphicToFile returns without throwing.
    FDocument.MarkSaved();
    // The free-name rule may have written another name than the one aimed
    // at: say which, without a dialog to click away.
    if (!saved.empty()) {
        FUi->Image1->ShowNotice(QString::fromStdString("Saved " + FileNamePart(saved)));
    }
}

void TForm1::SaveQuality1Click() {
    const auto parse = [](const QString& entry) -> std::optional<int> {
        if (entry.trimmed().isEmpty()) {
            // An empty entry becomes 0, which stands for each format's own default.
            return 0;
        }
        bool ok = false;
        const int value = entry.trimmed().toInt(&ok);
        // The accepted range runs from kLowestQuality to kHighestQuality; anything else, or text
        // that is not a number, is refused.
        return ok && value >= kLowestQuality && value <= kHighestQuality ? std::optional(value)
                                                                         : std::nullopt;
    };
    const auto check = [&](const QString& entry) {
        const auto value = parse(entry);
        if (!value) {
            return TSizeCheck{false, "Enter a quality from 1 to 100, or nothing"};
        }
        return TSizeCheck{true, *value == 0 ? QString("JPEG 90, WebP 80, AVIF 50")
                                            : QString("JPEG, WebP and AVIF at %1").arg(*value)};
    };
    QString text = FSettings.SaveQuality == 0 ? QString() : QString::number(FSettings.SaveQuality);
    if (!FDialogs->AskSize("Save quality",
                           "Quality of JPEG, WebP and AVIF saves (1 to 100; empty: each format's "
                           "own)",
                           text, check)) {
        return;
    }
    // The final text is parsed again, and only an accepted value is stored and saved.
    if (const auto value = parse(text)) {
        FSettings.SaveQuality = *value;
        Guard([&] { CurrentSettings().Save(); });
    }
}

void TForm1::KeepCameraData1Click() {
    // Qt has already toggled the checkable action, so this reads the new state.
    FSettings.KeepCameraData = MenuAction("KeepCameraData1")->isChecked();
    Guard([&] { CurrentSettings().Save(); });
}

void TForm1::Save1Click() {
    SaveDocument();
}

void TForm1::Saveas1Click() {
    SaveDocumentAs();
}

// Returns false when nothing was saved. A failure in SaveTo is thrown on to the caller's Guard.
bool TForm1::SaveDocument() {
    if (FDocument.Empty()) {
        return false;
    }
    // Only a whole extension of the save table writes beside the loaded
    // file; any other name (".jpe", ".tif", none) goes through Save as..
    const std::string& name = FDocument.FileName();
    if (!name.empty() && FindSaveFormat(name) != nullptr) {
        SaveTo(QString::fromStdString(name));
        return true;
    }
    return SaveDocumentAs();
}

bool TForm1::SaveDocumentAs() {
    if (FDocument.Empty()) {
        return false;
    }
    const std::string& name = FDocument.FileName();
    const QStringList types = ToQStringList(QtNameFilters(SaveFormatsFilter()));
    // The loaded file's folder and type; without a file (or a type saving
    // does not write) the ones used last, and before any save the folder
    // Load.. opened last.
    QString fileName = QString::fromStdString(DefaultSaveName(name));
    QString folder = !name.empty()                     ? QString::fromStdString(NamePath(name))
                     : !FSettings.SaveFolder.isEmpty() ? FSettings.SaveFolder
                                                       : FSettings.OpenFolder;
    QString type = FSettings.SaveType;
    if (const TSaveFormat* format = SaveFormatForFile(name)) {
        // Picks the filter at the format's position in SaveFormats(); value() gives an empty
        // string if that position is past the list.
        type = types.value(static_cast<int>(format - SaveFormats().data()));
    }
    // Loops until a save succeeds or the dialog is cancelled.
    for (;;) {
        const auto chosen = FDialogs->SavePicture(types, fileName, folder, type);
        if (!chosen) {
            return false;
        }
        // A bare name takes the type the dialog showed, picked or not.
        const std::string extension = NameFilterSuffix(chosen->NameFilter.toStdString());
        const std::string target = NameWithExtension(ToName(chosen->FileName), extension);
        bool saved = false;
        // On failure, Guard shows the error and saved stays false.
        Guard([&] {
            SaveTo(QString::fromStdString(target));
            saved = true;
        });
        if (saved) {
            FSettings.SaveFolder = QString::fromStdString(NamePath(target));
            FSettings.SaveType = chosen->NameFilter;
            Guard([&] { CurrentSettings().Save(); });
            return true;
        }
        // The failure has been told; the dialog comes back with what was typed.
        fileName = chosen->FileName;
        folder = QString::fromStdString(NamePath(ToName(chosen->FileName)));
        type = chosen->NameFilter;
    }
}

void TForm1::Bar1Click() {
    // The check follows the panel's visibility rather than the action's own toggle, so the two
    // cannot drift apart.
    FUi->Panel1->setVisible(!FUi->Panel1->isVisible());
    MenuAction("Bar1")->setChecked(FUi->Panel1->isVisible());
}

void TForm1::EXIT1Click() {
    close();
}

void TForm1::closeEvent(QCloseEvent* event) {
    bool mayClose = false;
    // An exception while asking counts as a refusal, so the window stays open.
    Guard([&] { mayClose = MaySetDocumentAside(); });
    if (!mayClose) {
        event->ignore();
        return;
    }
    Guard([&] { CurrentSettings().Save(); });
    event->accept();
}

void TForm1::DropFiles(const QStringList& paths) {
    // Several files are refused before any question about changes is asked.
    if (paths.size() > 1) {
        FDialogs->ShowMessage("You can drop only one image file at a time!");
        return;
    }
    if (paths.isEmpty() || !MaySetDocumentAside()) {
        return;
    }
    // The previewed load and the plain load report a failure with the same message.
    const QString failure = "Unsupported image file, or not an image!";
    FinishLoading();
    if (StartPreviewedLoad(paths.front(), failure)) {
        return;
    }
    if (!LoadDocument(paths.front())) {
        FDialogs->ShowMessage(failure);
    }
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    // Only drags that carry URLs are accepted.
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
    }
}

void TForm1::dropEvent(QDropEvent* event) {
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        // toLocalFile gives an empty string for a URL that is not a local file, and that name then
        // fails to load.
        paths.push_back(url.toLocalFile());
    }
    event->acceptProposedAction();
    Guard([&] { DropFiles(paths); });
}

// --- options bar and keyboard ----------------------------------------------------

void TForm1::AspectsClick() {
    // The last item is the custom ratio, so only that item enables the two boxes.
    FUi->SpinEdit2->setEnabled(AspectItem() == 5);
    FUi->SpinEdit3->setEnabled(FUi->SpinEdit2->isEnabled());
}

void TForm1::Shape1MouseDown(Qt::MouseButton button) {
    TShape& shape = *FUi->Shape1;
    // A left click chooses the fill colour and a right click the outline colour.
    const bool outline = button == Qt::RightButton;
    const auto chosen = FDialogs->ChooseColor(outline ? shape.PenColor() : shape.BrushColor());
    if (!chosen) {
        return;
    }
    if (outline) {
        shape.SetPenColor(*chosen);
    } else {
        shape.SetBrushColor(*chosen);
    }
}

bool TForm1::FormKeyDown(int key, Qt::KeyboardModifiers shift) {
    // Escape is taken only during a gesture; otherwise it reaches the focused control.
    if (key == Qt::Key_Escape && (FStripActive || FFreeActive)) {
        CancelGesture();
        return true;
    }
    if (!(shift & Qt::AltModifier)) {
        return false;
    }
    switch (key) {
    case Qt::Key_Right:
        resize(width() + 1, height());
        break;
    case Qt::Key_Down:
        resize(width(), height() + 1);
        break;
    case Qt::Key_Left:
        resize(width() - 1, height());
        break;
    case Qt::Key_Up:
        resize(width(), height() - 1);
        break;
    default:
        break;
    }
    // With Alt held, an arrow key resizes the window by one pixel, and every key is kept from the
    // controls.
    return true; // with Alt held every key is consumed
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    // While a load is pending, any press, click, menu, drop or close in this window first adopts
    // the full picture, so the input acts on it rather than on the preview.
    if (FLoading.valid()) {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::ContextMenu:
        case QEvent::Drop:
        case QEvent::Close:
            // The filter sees events for the whole application, so only widgets in this window
            // count.
            if (auto* widget = qobject_cast<QWidget*>(watched);
                widget != nullptr && widget->window() == this) {
                Guard([&] { FinishLoading(); });
            }
            break;
        default:
            break;
        }
    }
    // Keys reach FormKeyDown before the focused widget, and a consumed key goes no further.
    if (event->type() == QEvent::KeyPress) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget != nullptr && widget->window() == this) {
            auto* key = static_cast<QKeyEvent*>(event);
            bool consumed = false;
            Guard([&] { consumed = FormKeyDown(key->key(), key->modifiers()); });
            if (consumed) {
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The shown size depends on the window size, so the caption is redone after every resize.
    Guard([&] { UpdateCaption(); });
}

} // namespace quillora
