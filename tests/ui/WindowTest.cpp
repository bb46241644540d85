#include "files/JpegWriter.h"
#include "files/LoadPicture.h"
#include "files/PictureFormats.h"
#include "files/readers/ExifPatch.h"
#include "files/save2file.h"
#include "platform/BitmapFile.h"
#include "ui/ClipboardBitmap.h"
#include "ui/ErrorReport.h"
#include "ui/ImageRect.h"
#include "ui/Shape.h"
#include "ui/Unit11.h"
#include "ui/WindowSettings.h"
#include "ui_Unit11.h"

#include "files/LibFixtures.h"
#include "files/readers/CameraBlock.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <deque>
#include <future>
#include <new>
#include <sys/stat.h>

namespace quillora {
namespace {

// Answers every dialog from queues the test fills, and records messages.
class TFakeDialogs : public TDialogs {
  public:
    // An empty name, the Cancel text or an invalid colour cancels the dialog.
    static inline const QString Cancel = "<cancel>";
    std::deque<QString> Files;
    std::deque<QString> Inputs;
    std::deque<QColor> Colors;
    QStringList Messages;
    QStringList Errors;
    QString LastSaveName;
    QString LastSaveFolder;
    QString LastSaveType; // the type the dialog opened with
    // The type the save dialog shows when confirmed: empty leaves the one it
    // opened with (or the first).
    QString SaveType;
    // Answers to "Save changes to NAME?" (Discard when none is left), and
    // the names asked about.
    std::deque<TSaveChangesAnswer> SaveAnswers;
    QStringList SaveQuestions;

    QString LastOpenFolder;
    std::optional<QString> OpenPicture(const QStringList&, const QString& folder) override {
        LastOpenFolder = folder;
        return NextFile();
    }
    std::optional<TSaveChoice> SavePicture(const QStringList& filters, const QString& fileName,
                                           const QString& folder, const QString& type) override {
        LastSaveName = fileName;
        LastSaveFolder = folder;
        LastSaveType = type;
        const auto file = NextFile();
        if (!file) {
            return std::nullopt;
        }
        const QString shown = filters.contains(type) ? type : filters.front();
        return TSaveChoice{*file, SaveType.isEmpty() ? shown : SaveType};
    }
    TSaveChangesAnswer AskSaveChanges(const QString& name) override {
        SaveQuestions.push_back(name);
        if (SaveAnswers.empty()) {
            return TSaveChangesAnswer::Discard;
        }
        const TSaveChangesAnswer answer = SaveAnswers.front();
        SaveAnswers.pop_front();
        return answer;
    }
    // The size box: each entry from Inputs is checked as the box would;
    // one it refuses keeps the box open for the next (none left cancels).
    QString LastSizeText;
    QStringList SizeChecks;
    bool AskSize(const QString&, const QString&, QString& text,
                 const TSizeChecker& check) override {
        LastSizeText = text;
        for (;;) {
            const QString answer = Take(Inputs);
            if (answer.isNull() || answer == Cancel) {
                return false;
            }
            const TSizeCheck result = check(answer);
            SizeChecks.push_back(result.Text);
            if (result.Usable) {
                text = answer;
                return true;
            }
        }
    }
    std::optional<QColor> ChooseColor(const QColor&) override {
        const QColor color = Take(Colors);
        return color.isValid() ? std::optional<QColor>(color) : std::nullopt;
    }
    void ShowMessage(const QString& text) override { Messages.push_back(text); }
    void ShowError(const QString& text) override { Errors.push_back(text); }

  private:
    std::optional<QString> NextFile() {
        const QString name = Take(Files);
        return name.isEmpty() ? std::nullopt : std::optional<QString>(name);
    }
    template <typename T> static T Take(std::deque<T>& queue) {
        if (queue.empty()) {
            return T();
        }
        T value = queue.front();
        queue.pop_front();
        return value;
    }
};

class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        EnsurePictureFormatsRegistered();
        // Every window starts from the described settings.
        QSettings(QSettings::NativeFormat, QSettings::UserScope, "quillora", "quillora").clear();
        auto dialogs = std::make_unique<TFakeDialogs>();
        Dialogs = dialogs.get();
        Form = std::make_unique<TForm1>(std::move(dialogs));
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    }

    std::string WriteBmp(const std::string& name, int w, int h) {
        auto picture =
            test::MakeBitmap(w, h, [](int x, int y) { return RGBColor(x % 256, y % 256, 77); });
        TMemoryStream bytes;
        quillora::WriteBmp(*picture, bytes);
        const std::string path = Dir.File(name);
        test::WriteBytes(path, bytes.Bytes());
        return path;
    }

    TImageRect& View() { return *Form->Controls().Image1; }
    // Chooses a context-menu command as the user does.
    void Click(const char* name) { Form->MenuAction(name)->trigger(); }
    QString Caption() const { return Form->windowTitle(); }

    test::TTempDir Dir;
    TFakeDialogs* Dialogs = nullptr;
    std::unique_ptr<TForm1> Form;
};

TEST_F(WindowTest, StartsWithTheDescribedControls) {
    EXPECT_EQ(Caption(), "Quillora");
    EXPECT_EQ(View().width(), 456);
    EXPECT_EQ(View().height(), 342);
    Ui::Form1& ui = Form->Controls();
    EXPECT_TRUE(ui.Aspect4->isChecked());
    EXPECT_EQ(ui.Aspect5->text(), "Other ");
    EXPECT_FALSE(ui.SpinEdit2->isEnabled());
    EXPECT_FALSE(ui.SpinEdit3->isEnabled());
    EXPECT_EQ(ui.SpinEdit2->value(), 5);
    EXPECT_EQ(ui.SpinEdit3->value(), 3);
    EXPECT_EQ(ui.SpinEdit1->value(), 4);
    EXPECT_EQ(ui.SpinEdit1->maximum(), 50);
    EXPECT_EQ(ui.Shape1->BrushColor(), QColor(Qt::white));
    EXPECT_EQ(ui.Shape1->PenColor(), QColor(128, 128, 128));

    // An empty window greys out what needs a picture, a file or a step.
    QStringList captions;
    QStringList enabled;
    for (QAction* action : Form->PopupMenu1().actions()) {
        captions << (action->isSeparator() ? "-" : action->text());
        if (!action->isSeparator() && action->isEnabled()) {
            enabled << action->text();
        }
    }
    EXPECT_EQ(captions, (QStringList{"Load",
                                     "Reload",
                                     "Resize",
                                     "Rotate right",
                                     "Rotate left",
                                     "Frame",
                                     "Sharpen",
                                     "-",
                                     "Undo",
                                     "Redo",
                                     "Copy",
                                     "Paste",
                                     "Save",
                                     "Save as..",
                                     "Save quality..",
                                     "Keep camera data",
                                     "-",
                                     "Actual size",
                                     "Fit to window",
                                     "-",
                                     "Show options bar",
                                     "EXIT"}));
    EXPECT_EQ(enabled, (QStringList{"Load", "Paste", "Save quality..", "Keep camera data",
                                    "Show options bar", "EXIT"}));
    EXPECT_FALSE(Form->MenuAction("KeepCameraData1")->isChecked());
    QStringList resize;
    for (QAction* action : Form->MenuAction("Resize1")->menu()->actions()) {
        resize << action->text();
    }
    EXPECT_EQ(resize, (QStringList{"View", "Width", "Height"}));
    EXPECT_TRUE(Form->MenuAction("Bar1")->isChecked());
    // The open dialog lists the registry: "All" first.
    ASSERT_FALSE(Form->OpenFilters().isEmpty());
    EXPECT_TRUE(Form->OpenFilters().front().startsWith("All ("));
}

TEST_F(WindowTest, OptionsBarFitsItsBarWithoutOverlaps) {
    Ui::Form1& ui = Form->Controls();
    QWidget* panel = ui.Panel1;
    const QList<QWidget*> items = {ui.Aspect0, ui.Aspect1,   ui.Aspect2,   ui.Aspect3,   ui.Aspect4,
                                   ui.Aspect5, ui.SpinEdit2, ui.SpinEdit3, ui.SpinEdit1, ui.Shape1};
    const auto check = [&](bool wholeBarShown) {
        QList<QRect> placed;
        for (QWidget* item : items) {
            const QRect r(item->mapTo(panel, QPoint(0, 0)), item->size());
            if (wholeBarShown) {
                EXPECT_TRUE(panel->rect().contains(r)) << item->objectName().toStdString();
            }
            for (const QRect& other : placed) {
                EXPECT_FALSE(r.intersects(other)) << item->objectName().toStdString();
            }
            placed.push_back(r);
        }
        // One row, left to right, with no caption cut short, in the bar's font.
        for (int i = 0; i < 6; ++i) {
            auto* radio = static_cast<QRadioButton*>(items[i]);
            EXPECT_GE(radio->width(), radio->sizeHint().width()) << radio->text().toStdString();
            EXPECT_EQ(radio->font().pointSize(), panel->font().pointSize());
            EXPECT_LT(placed[i].right(), placed[i + 1].left());
            EXPECT_EQ(placed[i].center().y(), placed[0].center().y());
        }
        // The user ratio sits right after "Other ", inside the group's frame.
        EXPECT_LT(placed[6].left() - placed[5].right(), 12);
        EXPECT_EQ(ui.SpinEdit2->parentWidget(), ui.Aspects);
    };
    EXPECT_EQ(panel->height(), 41);
    check(true);
    // A narrow window cuts the bar off rather than squeezing it, and the bar
    // does not hold the window at its own width.
    Form->resize(120, Form->height());
    QApplication::processEvents();
    EXPECT_EQ(panel->width(), 120);
    check(false);

    // The view holds the keyboard: an arrow key never moves the ratio.
    EXPECT_EQ(Form->focusWidget(), &View());
    QTest::keyClick(&View(), Qt::Key_Right);
    QTest::keyClick(&View(), Qt::Key_Left);
    EXPECT_TRUE(ui.Aspect4->isChecked());
}

TEST_F(WindowTest, LoadShowsSizeCaptionAndKeysResizeTheWindow) {
    Dialogs->Files.push_back(QString::fromStdString(WriteBmp("photo.bmp", 1024, 768)));
    Click("Load1");
    EXPECT_EQ(Caption(), "456x342 [1024x768] 1.33");
    EXPECT_EQ(Form->Document().FileName(), Dir.File("photo.bmp"));

    // Alt + right arrow widens the window by one pixel; the caption follows.
    const int before = Form->width();
    QTest::keyClick(Form.get(), Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(Form->width(), before + 1);
    QTest::keyClick(Form.get(), Qt::Key_Left, Qt::AltModifier);
    QTest::keyClick(Form.get(), Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(Form->width(), before - 1);
    EXPECT_EQ(Caption(), "455x341 [1024x768] 1.33");
}

TEST_F(WindowTest, FailedLoadsAreReportedAndKeepTheDocument) {
    const std::string photo = WriteBmp("photo.bmp", 1024, 768);
    Form->LoadDocument(QString::fromStdString(photo));
    Click("Sharpen1"); // leaves an undo step to keep
    const QString caption = Caption();

    // A JPEG cut short after 100 bytes, text named .png, an unknown
    // extension, a file that is not there.
    std::string saved;
    SaveGraphicToFile(Dir.File("whole.jpg"), Form->Document().Picture(), 0, true, saved);
    auto jpeg = test::ReadBytes(Dir.File("whole.jpg"));
    jpeg.resize(100);
    test::WriteBytes(Dir.File("damaged.jpg"), jpeg);
    test::WriteBytes(Dir.File("notes.png"), {'h', 'e', 'l', 'l', 'o'});
    test::WriteBytes(Dir.File("odd.xyz"), {1, 2, 3});
    const std::string bad[] = {Dir.File("damaged.jpg"), Dir.File("notes.png"), Dir.File("odd.xyz"),
                               Dir.File("gone.bmp")};
    for (const std::string& name : bad) {
        Dialogs->Files.push_back(QString::fromStdString(name));
        Click("Load1");
        SCOPED_TRACE(name);
        ASSERT_EQ(Dialogs->Errors.size(), 1);
        EXPECT_FALSE(Dialogs->Errors.front().isEmpty());
        Dialogs->Errors.clear();
        EXPECT_EQ(Form->Document().FileName(), photo);
        EXPECT_EQ(Form->Document().Picture().Width(), 1024);
        EXPECT_EQ(Form->Document().History().UndoSteps(), 1u);
        EXPECT_EQ(Caption(), caption);
    }
    // The reader's own words reach the user.
    Form->OpenFile(QString::fromStdString(Dir.File("odd.xyz")));
    EXPECT_EQ(Dialogs->Errors, QStringList{"Unknown picture file extension (.xyz)"});
    EXPECT_TRUE(Dialogs->Messages.isEmpty());

    // Save still aims at the picture's own file.
    Click("Save1");
    EXPECT_TRUE(test::FileExists(Dir.File("photo[1].bmp")));
    EXPECT_FALSE(test::FileExists(Dir.File("damaged[1].jpg")));

    // Reload of a file that has since been damaged says so and keeps the picture.
    test::WriteBytes(photo, {'B', 'M', 0});
    Dialogs->Errors.clear();
    Click("Reload1");
    EXPECT_EQ(Dialogs->Errors.size(), 1);
    EXPECT_EQ(Form->Document().Picture().Width(), 1024);
    EXPECT_EQ(Form->Document().FileName(), photo);
}

TEST_F(WindowTest, FreeAndStripCropGestures) {
    Form->LoadDocument(QString::fromStdString(WriteBmp("photo.bmp", 1024, 768)));
    QWidget* view = View().viewport();
    // Alt + drag from (100, 50) to (300, 200), released with Alt held.
    QTest::mousePress(view, Qt::LeftButton, Qt::AltModifier, QPoint(100, 50));
    EXPECT_TRUE(Form->FreeActive());
    QMouseEvent move(QEvent::MouseMove, QPointF(300, 200), view->mapToGlobal(QPointF(300, 200)),
                     Qt::NoButton, Qt::LeftButton, Qt::AltModifier);
    QApplication::sendEvent(view, &move);
    EXPECT_EQ(Caption(), "Crop Size: 449x337");
    EXPECT_EQ(View().Outlines().size(), 1u);
    QTest::mouseRelease(view, Qt::LeftButton, Qt::AltModifier, QPoint(300, 200));
    EXPECT_FALSE(Form->FreeActive());
    EXPECT_EQ(Form->Document().Picture().Width(), 449);
    EXPECT_EQ(Form->Document().Picture().Height(), 337);
    EXPECT_EQ(Form->Document().Picture().Pixel(0, 0), RGBColor(225 % 256, 112, 77));

    // A strip whose key is let go before the release is dropped.
    Click("Undo1");
    QTest::mousePress(view, Qt::LeftButton, Qt::ControlModifier, QPoint(10, 40));
    EXPECT_EQ(Form->Selection(), (TRect{0, 40, 456, 297}));
    EXPECT_EQ(Caption(), "Crop Size: 1024x577");
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(10, 40));
    EXPECT_EQ(Form->Document().Picture().Width(), 1024);
    EXPECT_EQ(Caption(), "456x342 [1024x768] 1.33");
    EXPECT_TRUE(View().Outlines().empty());

    // The same strip released with Ctrl held crops 1024 x 577, once the
    // pointer has moved 5 view pixels from the press.
    QTest::mousePress(view, Qt::LeftButton, Qt::ControlModifier, QPoint(10, 40));
    QTest::mouseRelease(view, Qt::LeftButton, Qt::ControlModifier, QPoint(10, 40));
    EXPECT_EQ(Form->Document().Picture().Height(), 768); // a click crops nothing
    QTest::mousePress(view, Qt::LeftButton, Qt::ControlModifier, QPoint(10, 34));
    QMouseEvent down(QEvent::MouseMove, QPointF(10, 40), view->mapToGlobal(QPointF(10, 40)),
                     Qt::NoButton, Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(view, &down);
    QTest::mouseRelease(view, Qt::LeftButton, Qt::ControlModifier, QPoint(10, 40));
    EXPECT_EQ(Form->Document().Picture().Width(), 1024);
    EXPECT_EQ(Form->Document().Picture().Height(), 577);
    EXPECT_EQ(Form->Document().Picture().Pixel(0, 0), RGBColor(0, 90, 77));
}

// A left drag on the view from one point to another with keys held, released
// with releaseKeys.
void Drag(QWidget* view, Qt::KeyboardModifiers keys, QPoint from, QPoint to,
          Qt::KeyboardModifiers releaseKeys) {
    QTest::mousePress(view, Qt::LeftButton, keys, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), view->mapToGlobal(QPointF(to)), Qt::NoButton,
                     Qt::LeftButton, keys);
    QApplication::sendEvent(view, &move);
    QTest::mouseRelease(view, Qt::LeftButton, releaseKeys, to);
}

// Sends a mouse move with the left button held and keys.
void MoveTo(QWidget* view, QPoint to, Qt::KeyboardModifiers keys,
            Qt::MouseButtons buttons = Qt::LeftButton) {
    QMouseEvent move(QEvent::MouseMove, QPointF(to), view->mapToGlobal(QPointF(to)), Qt::NoButton,
                     buttons, keys);
    QApplication::sendEvent(view, &move);
}

TEST_F(WindowTest, ShiftDragCropsLikeAltAndBackwardDragsCropTheSame) {
    Form->LoadDocument(QString::fromStdString(WriteBmp("photo.bmp", 1024, 768)));
    const TBitmap& picture = Form->Document().Picture();
    // (keys at the press, keys at the release, from, to): each crops pixels
    // (225, 112) to (674, 449).
    struct Case {
        Qt::KeyboardModifiers press, release;
        QPoint from, to;
    };
    const Case crops[] = {
        {Qt::ShiftModifier, Qt::ShiftModifier, {100, 50}, {300, 200}},
        {Qt::ShiftModifier, Qt::ShiftModifier, {300, 200}, {100, 50}}, // up and left
        {Qt::AltModifier, Qt::AltModifier, {300, 50}, {100, 200}},     // left
        {Qt::AltModifier, Qt::AltModifier, {100, 200}, {300, 50}},     // up
        {Qt::AltModifier | Qt::ShiftModifier, Qt::ShiftModifier, {100, 50}, {300, 200}},
    };
    for (const Case& c : crops) {
        Drag(View().viewport(), c.press, c.from, c.to, c.release);
        EXPECT_EQ(picture.Width(), 449);
        EXPECT_EQ(picture.Height(), 337);
        EXPECT_EQ(picture.Pixel(0, 0), RGBColor(225 % 256, 112, 77));
        Click("Undo1");
        EXPECT_EQ(picture.Width(), 1024);
    }
    // The key that started the gesture decides: Shift let go drops it, even
    // with Alt pressed at the release.
    Drag(View().viewport(), Qt::ShiftModifier, {100, 50}, {300, 200}, Qt::AltModifier);
    EXPECT_EQ(picture.Width(), 1024);
    EXPECT_FALSE(Form->FreeActive());
}

TEST_F(WindowTest, StrayGesturesNeverWreckThePicture) {
    Form->LoadDocument(QString::fromStdString(WriteBmp("photo.bmp", 1024, 768)));
    const TBitmap& picture = Form->Document().Picture();
    // A click, or a drag under 5 view pixels wide or tall, crops nothing and
    // spends no undo step; so does a strip whose pointer moved less than 5.
    for (const QPoint to : {QPoint(100, 50), QPoint(104, 300), QPoint(300, 54), QPoint(96, 46)}) {
        Drag(View().viewport(), Qt::AltModifier, {100, 50}, to, Qt::AltModifier);
        EXPECT_EQ(picture.Width(), 1024) << to.x() << "," << to.y();
        EXPECT_EQ(picture.Height(), 768);
        EXPECT_FALSE(Form->Document().History().CanUndo());
        EXPECT_TRUE(View().Outlines().empty());
        EXPECT_EQ(Caption(), "456x342 [1024x768] 1.33");
    }
    for (const QPoint to : {QPoint(100, 50), QPoint(104, 54), QPoint(96, 46)}) {
        Drag(View().viewport(), Qt::ControlModifier, {100, 50}, to, Qt::ControlModifier);
        EXPECT_EQ(picture.Height(), 768) << to.x() << "," << to.y();
        EXPECT_FALSE(Form->Document().History().CanUndo());
    }

    // Strips slide only as far as the picture, at all four edges; every
    // crop is picture only (the test picture has no white: blue is 77).
    Ui::Form1& ui = Form->Controls();
    struct Case {
        QRadioButton* ratio;
        QPoint pointer;
        TRect selection;
        int32_t width, height, left, top;
    };
    const Case strips[] = {
        {ui.Aspect4, {10, 330}, {0, 85, 456, 342}, 1024, 577, 0, 191}, // 16:9 at the bottom
        {ui.Aspect4, {10, -20}, {0, 0, 456, 257}, 1024, 577, 0, 0},    // 16:9 above the top
        {ui.Aspect0, {440, 10}, {114, 0, 456, 342}, 768, 768, 256, 0}, // 1:1 at the right
        {ui.Aspect0, {-50, 10}, {0, 0, 342, 342}, 768, 768, 0, 0},     // 1:1 left of the picture
    };
    for (const Case& c : strips) {
        QTest::mouseClick(c.ratio, Qt::LeftButton);
        QTest::mousePress(View().viewport(), Qt::LeftButton, Qt::ControlModifier, QPoint(200, 100));
        QMouseEvent move(QEvent::MouseMove, QPointF(c.pointer),
                         View().mapToGlobal(QPointF(c.pointer)), Qt::NoButton, Qt::LeftButton,
                         Qt::ControlModifier);
        QApplication::sendEvent(View().viewport(), &move);
        EXPECT_EQ(Form->Selection(), c.selection);
        QTest::mouseRelease(View().viewport(), Qt::LeftButton, Qt::ControlModifier, c.pointer);
        SCOPED_TRACE(c.pointer.x());
        EXPECT_EQ(picture.Width(), c.width);
        EXPECT_EQ(picture.Height(), c.height);
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{c.width - 1, c.height - 1}}) {
            EXPECT_EQ(GetBValue(picture.Pixel(x, y)), 77) << x << "," << y;
        }
        EXPECT_EQ(picture.Pixel(0, 0), RGBColor(c.left % 256, c.top % 256, 77));
        Click("Undo1");
    }
}

TEST_F(WindowTest, NoPictureMeansNoGesture) {
    QTest::mousePress(View().viewport(), Qt::LeftButton, Qt::ControlModifier, QPoint(10, 10));
    EXPECT_FALSE(Form->StripActive());
    QTest::mouseRelease(View().viewport(), Qt::LeftButton, Qt::ControlModifier, QPoint(10, 10));
    EXPECT_EQ(Caption(), "Quillora");
}

TEST_F(WindowTest, ResizeCommandsAndTheirInputRules) {
    Form->LoadDocument(QString::fromStdString(WriteBmp("photo.bmp", 1024, 768)));
    Dialogs->Inputs = {TFakeDialogs::Cancel, QString("0"), QString("1024"), QString("abc")};
    Click("Width1");                          // cancel
    EXPECT_EQ(Dialogs->LastSizeText, "1024"); // the box starts with the current value
    Click("Width1");                          // "0"
    Click("Width1");                          // the current value
    EXPECT_FALSE(Form->Document().History().CanUndo());
    Click("Width1"); // a bad entry keeps the box open with the message
    EXPECT_EQ(Dialogs->SizeChecks.back(), "Error converting size");
    EXPECT_EQ(Form->Document().Picture().Width(), 1024);

    // The box tells the size each entry gives; pixels or a share.
    Dialogs->Inputs = {QString("-100"), QString("12x"), QString("50%")};
    Dialogs->SizeChecks.clear();
    Click("Height1");
    EXPECT_EQ(Dialogs->LastSizeText, "768");
    EXPECT_EQ(Dialogs->SizeChecks,
              (QStringList{"Error converting size", "Error converting size", "512 x 384 pixels"}));
    EXPECT_EQ(Form->Document().Picture().Height(), 384);
    Click("Undo1");
    Dialogs->Inputs = {QString(" 800px ")};
    Click("Width1");
    EXPECT_EQ(Form->Document().Picture().Width(), 800);
    EXPECT_EQ(Form->Document().Picture().Height(), 600);
    EXPECT_EQ(Caption(), "456x342 [800x600] 1.33");

    Dialogs->Inputs = {QString("00")};
    Click("Height1"); // n = 0: the picture becomes empty, Undo brings it back
    EXPECT_TRUE(Form->Document().Empty());
    Click("Undo1");
    EXPECT_EQ(Form->Document().Picture().Width(), 800);

    // A size past the pixel limit: the resize fails, the error is told and
    // nothing changes.
    Dialogs->Inputs = {QString("2000000000")};
    const size_t steps = Form->Document().History().UndoSteps();
    Click("Width1");
    EXPECT_EQ(Dialogs->Errors.size(), 1);
    EXPECT_EQ(Form->Document().Picture().Width(), 800);
    EXPECT_EQ(Form->Document().History().UndoSteps(), steps);
    EXPECT_TRUE(Form->Document().History().CanRedo());

    Click("View1");
    EXPECT_EQ(Form->Document().Picture().Width(), 456);
}

TEST_F(WindowTest, RotateFrameSharpenAndErrors) {
    Form->LoadDocument(QString::fromStdString(WriteBmp("photo.bmp", 300, 200)));
    EXPECT_EQ(Caption(), "300x200 [300x200] 1.50");
    Click("Rotateright1");
    EXPECT_EQ(Caption(), "200x300 [200x300] 0.67");
    Click("Rotateleft1");
    Click("Frame1");
    EXPECT_EQ(Form->Document().Picture().Width(), 308);
    EXPECT_EQ(Form->Document().Picture().Pixel(0, 0), RGBColor(128, 128, 128));
    EXPECT_EQ(Form->Document().Picture().Pixel(2, 2), clWhite);
    Click("Sharpen1");
    EXPECT_TRUE(Dialogs->Errors.isEmpty());

    // A picture too small to sharpen reaches the error report and spends no
    // undo step; the picture is still unchanged since it was loaded.
    Form->LoadDocument(QString::fromStdString(WriteBmp("tiny.bmp", 2, 2)));
    Click("Sharpen1");
    ASSERT_EQ(Dialogs->Errors.size(), 1);
    EXPECT_TRUE(Dialogs->Errors.front().startsWith("Bitmap must be at least 3x3"));
    EXPECT_FALSE(Form->Document().History().CanUndo());
    EXPECT_FALSE(Form->Document().Modified());
}

TEST_F(WindowTest, OptionsBarSwatchAndMenuToggle) {
    Ui::Form1& ui = Form->Controls();
    QTest::mouseClick(ui.Aspect5, Qt::LeftButton);
    EXPECT_TRUE(ui.SpinEdit2->isEnabled());
    EXPECT_TRUE(ui.SpinEdit3->isEnabled());
    QTest::mouseClick(ui.Aspect0, Qt::LeftButton);
    EXPECT_FALSE(ui.SpinEdit2->isEnabled());

    Dialogs->Colors = {QColor(Qt::red), QColor(Qt::blue)};
    QTest::mouseClick(ui.Shape1, Qt::RightButton);
    QTest::mouseClick(ui.Shape1, Qt::LeftButton);
    EXPECT_EQ(ui.Shape1->PenColor(), QColor(Qt::red));
    EXPECT_EQ(ui.Shape1->BrushColor(), QColor(Qt::blue));

    const int viewHeight = View().height();
    Form->MenuAction("Bar1")->trigger();
    EXPECT_FALSE(Form->MenuAction("Bar1")->isChecked());
    EXPECT_FALSE(ui.Panel1->isVisible());
    QApplication::processEvents();
    EXPECT_EQ(View().height(), viewHeight + 41);
}

TEST_F(WindowTest, SaveNeverOverwritesAndSaveAsStartsFromTheName) {
    const std::string path = WriteBmp("a.bmp", 20, 10);
    Form->LoadDocument(QString::fromStdString(path));
    Click("Save1");
    Click("Save1");
    EXPECT_TRUE(test::FileExists(Dir.File("a[1].bmp")));
    EXPECT_TRUE(test::FileExists(Dir.File("a[2].bmp")));
    EXPECT_EQ(Form->Document().FileName(), path);

    // A name the save filter does not know opens Save as.. in its folder.
    const std::string ppm = Dir.File("b.ppm");
    test::WriteBytes(ppm, {'P', '6', ' ', '1', ' ', '1', ' ', '2', '5', '5', '\n', 1, 2, 3});
    ASSERT_TRUE(Form->LoadDocument(QString::fromStdString(ppm)));
    Dialogs->Files.push_back(QString::fromStdString(Dir.File("c.bmp")));
    Click("Save1");
    EXPECT_EQ(Dialogs->LastSaveName, "b");
    EXPECT_EQ(Dialogs->LastSaveFolder, QString::fromStdString(Dir.Path() + "/"));
    EXPECT_TRUE(test::FileExists(Dir.File("c.bmp")));

    // An invalid name reaches the error report with its full stop, and the
    // dialog comes back with what was typed.
    Dialogs->Files.push_back(QString::fromStdString(Dir.File("a|b.png")));
    Click("Saveas1");
    ASSERT_EQ(Dialogs->Errors.size(), 1);
    EXPECT_EQ(Dialogs->Errors.front(),
              QString::fromStdString(Dir.File("a|b.png") + " is an invalid file name."));
    EXPECT_EQ(Dialogs->LastSaveName, QString::fromStdString(Dir.File("a|b.png")));
    // (b.ppm's type is not saved: the type last saved is shown.)
    EXPECT_TRUE(Dialogs->LastSaveType.startsWith("Windows Bitmap"));
}

TEST_F(WindowTest, SaveAsGivesABareNameTheTypeShown) {
    Form->LoadDocument(QString::fromStdString(WriteBmp("a.bmp", 20, 10)));
    // The first entry shows when the dialog opens: a bare name is a bitmap.
    Dialogs->Files.push_back(QString::fromStdString(Dir.File("bare")));
    Click("Saveas1");
    ASSERT_TRUE(test::FileExists(Dir.File("bare.bmp")));
    EXPECT_EQ(test::ReadBytes(Dir.File("bare.bmp"))[0], 'B');
    EXPECT_FALSE(test::FileExists(Dir.File("bare.jpg")));

    // A picked entry gives its first pattern; a typed extension wins.
    const std::pair<QString, const char*> picked[] = {
        {"JPEG 2000 (*.jp2) (*.[jJ][pP]2 *.[jJ][pP][cC] *.[jJ]2[kK])", "bare.jp2"},
        {"Portable Networks Graphic (*.png) (*.[pP][nN][gG])", "bare.png"},
    };
    for (const auto& [filter, written] : picked) {
        Dialogs->SaveType = filter;
        Dialogs->Files.push_back(QString::fromStdString(Dir.File("bare")));
        Click("Saveas1");
        EXPECT_TRUE(test::FileExists(Dir.File(written))) << written;
    }
    Dialogs->Files.push_back(QString::fromStdString(Dir.File("typed.tga")));
    Click("Saveas1");
    EXPECT_TRUE(test::FileExists(Dir.File("typed.tga")));
    EXPECT_FALSE(test::FileExists(Dir.File("typed.tga.png")));
    EXPECT_TRUE(Dialogs->Errors.isEmpty());
}

TEST_F(WindowTest, HintUntilAPictureAndANoticeOfTheNameSaved) {
    // The hint is painted in the middle of the empty view and nowhere once a
    // picture is shown.
    const auto middleInk = [&] {
        const QImage shot = View().grab().toImage();
        const QRgb background = View().palette().window().color().rgb();
        int ink = 0;
        for (int y = shot.height() / 2 - 12; y < shot.height() / 2 + 12; ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                ink += shot.pixel(x, y) != background ? 1 : 0;
            }
        }
        return ink;
    };
    EXPECT_TRUE(View().HintShown());
    EXPECT_GT(middleInk(), 50);
    const std::string path = WriteBmp("a.bmp", 20, 10);
    Form->LoadDocument(QString::fromStdString(path));
    EXPECT_FALSE(View().HintShown());
    EXPECT_EQ(middleInk(), 0);

    // After Save the name actually written shows over the bottom-left
    // corner for about three seconds, takes no focus, and leaves the
    // caption alone.
    QWidget* focused = QApplication::focusWidget();
    const QString caption = Caption();
    EXPECT_FALSE(View().Notice().isVisible());
    Click("Save1");
    QLabel& notice = View().Notice();
    EXPECT_TRUE(notice.isVisible());
    EXPECT_TRUE(notice.text().endsWith("a[1].bmp")) << notice.text().toStdString();
    EXPECT_EQ(notice.focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(notice.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(QApplication::focusWidget(), focused);
    EXPECT_EQ(Caption(), caption);
    EXPECT_LE(notice.geometry().left(), 10);
    EXPECT_GE(notice.geometry().bottom(), View().height() - 10);
    EXPECT_EQ(View().NoticeTimer().interval(), 3000);
    EXPECT_TRUE(View().NoticeTimer().isActive());

    Dialogs->Files.push_back(QString::fromStdString(Dir.File("b")));
    Click("Saveas1");
    EXPECT_TRUE(notice.text().endsWith("b.bmp")) << notice.text().toStdString();
    // A short notice stays on one line, a hyphen in the name or not.
    View().ShowNotice("Saved web-grey.jpg");
    EXPECT_LT(notice.height(), notice.fontMetrics().height() * 2);
    // It stays at the corner when the window changes size, and then goes.
    Form->resize(Form->width() + 40, Form->height() + 30);
    QApplication::processEvents();
    EXPECT_GE(notice.geometry().bottom(), View().height() - 10);
    // A long one wraps inside the view.
    View().ShowNotice(QString("The file is damaged (").repeated(12) + ")");
    EXPECT_LE(notice.geometry().right(), View().viewport()->width());
    EXPECT_GT(notice.height(), notice.fontMetrics().height() * 2);
    EXPECT_GE(notice.geometry().bottom(), View().height() - 10);
    View().NoticeTimer().start(1);
    QTest::qWait(30);
    EXPECT_FALSE(notice.isVisible());
}

TEST_F(WindowTest, LargePicturesAreShownFiltered) {
    // A 2400 x 1800 white picture with a one-pixel black cross, shown
    // 456 x 342, where a plain stretch samples both lines away: every shown
    // row and column still shows the line that crosses it.
    auto picture = test::MakeBitmap(2400, 1800, [](int x, int y) {
        return x == 1201 || y == 899 ? RGBColor(0, 0, 0) : clWhite;
    });
    TMemoryStream bytes;
    quillora::WriteBmp(*picture, bytes);
    test::WriteBytes(Dir.File("lines.bmp"), bytes.Bytes());
    Form->LoadDocument(QString::fromStdString(Dir.File("lines.bmp")));
    EXPECT_EQ(Caption(), "456x342 [2400x1800] 1.33");
    const QImage& shown = View().ShownImage();
    ASSERT_EQ(shown.size(), QSize(456, 342));
    const auto darkest = [&](auto pixelAt, int count) {
        int value = 255;
        for (int i = 0; i < count; ++i) {
            value = std::min(value, qGreen(pixelAt(i)));
        }
        return value;
    };
    for (int x = 0; x < shown.width(); ++x) {
        EXPECT_LT(darkest([&](int y) { return shown.pixel(x, y); }, shown.height()), 240) << x;
    }
    for (int y = 0; y < shown.height(); ++y) {
        EXPECT_LT(darkest([&](int x) { return shown.pixel(x, y); }, shown.width()), 240) << y;
    }
    // Each line stays thin: one or two shown pixels across.
    int darkRows = 0;
    for (int y = 0; y < shown.height(); ++y) {
        darkRows += qGreen(shown.pixel(50, y)) < 240 ? 1 : 0;
    }
    EXPECT_GE(darkRows, 1);
    EXPECT_LE(darkRows, 2);
}

TEST_F(WindowTest, CopyPasteAndDrop) {
    QGuiApplication::clipboard()->setText("just text");
    Click("Paste1");
    EXPECT_TRUE(Form->Document().Empty());
    EXPECT_EQ(Dialogs->Messages, QStringList{"The clipboard holds no picture"});

    const std::string path = WriteBmp("p.bmp", 30, 20);
    Form->LoadDocument(QString::fromStdString(path));
    Click("Copy1");
    const QImage copied = QGuiApplication::clipboard()->image();
    EXPECT_EQ(copied.size(), QSize(30, 20));

    QImage indexed(5, 4, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(1, 2, 3), qRgb(200, 100, 50)});
    indexed.fill(1);
    QGuiApplication::clipboard()->setImage(indexed);
    Click("Paste1");
    EXPECT_TRUE(Form->Document().FileName().empty());
    EXPECT_EQ(Form->Document().Picture().Width(), 5);
    EXPECT_EQ(Form->Document().Picture().Pixel(4, 3), RGBColor(200, 100, 50));
    EXPECT_EQ(Caption(), "5x4 [5x4] 1.25");
    // A pasted picture is a new document with a history of its own.
    EXPECT_FALSE(Form->Document().History().CanUndo());
    EXPECT_FALSE(Form->MenuAction("Undo1")->isEnabled());
    EXPECT_FALSE(Form->MenuAction("Reload1")->isEnabled());

    // A clipboard that claims a picture it cannot give keeps the document.
    Form->LoadDocument(QString::fromStdString(path));
    auto* broken = new QMimeData; // NOLINT: the clipboard takes it
    broken->setData("image/png", QByteArray("not a png"));
    QGuiApplication::clipboard()->setMimeData(broken);
    Click("Paste1");
    EXPECT_EQ(Dialogs->Messages.back(), "The clipboard holds no picture");
    EXPECT_EQ(Form->Document().FileName(), path);
    EXPECT_EQ(Form->Document().Picture().Width(), 30);

    Form->DropFiles({"/a.bmp", "/b.bmp"});
    EXPECT_EQ(Dialogs->Messages.back(), "You can drop only one image file at a time!");
    const std::string text = Dir.File("notes.txt");
    test::WriteBytes(text, {'h', 'i'});
    Form->DropFiles({QString::fromStdString(text)});
    EXPECT_EQ(Dialogs->Messages.back(), "Unsupported image file, or not an image!");
    EXPECT_TRUE(Dialogs->Errors.isEmpty()); // the drop keeps its own message
    EXPECT_EQ(Form->Document().Picture().Width(), 30);
    EXPECT_EQ(Form->Document().FileName(), path); // not the text file's
}

TEST_F(WindowTest, LoadStartsANewHistory) {
    Form->LoadDocument(QString::fromStdString(WriteBmp("street.bmp", 1024, 768)));
    Drag(View().viewport(), Qt::AltModifier, {100, 50}, {300, 200}, Qt::AltModifier);
    ASSERT_EQ(Form->Document().Picture().Width(), 449);
    const std::string beach = WriteBmp("beach.bmp", 300, 200);
    Dialogs->Files.push_back(QString::fromStdString(beach));
    Click("Load1");
    EXPECT_EQ(Dialogs->SaveQuestions, QStringList{"street.bmp"}); // answered Discard
    EXPECT_FALSE(Form->MenuAction("Undo1")->isEnabled());
    Click("Undo1");
    EXPECT_EQ(Form->Document().Picture().Width(), 300);
    Click("Save1");
    TBitmap saved;
    saved.LoadFromFile(Dir.File("beach[1].bmp"));
    EXPECT_EQ(saved.Width(), 300);
    EXPECT_EQ(saved.Height(), 200);
}

TEST_F(WindowTest, FreeRectangleStaysOnThePicture) {
    // 300 x 200 shown unscaled in a 456 x 342 view: drags past its edges
    // crop only picture, never white (the test picture's blue is 77).
    Form->LoadDocument(QString::fromStdString(WriteBmp("small.bmp", 300, 200)));
    const TBitmap& picture = Form->Document().Picture();
    struct Case {
        QPoint from, to;
        int32_t width, height, left, top;
    };
    const Case cases[] = {
        {{100, 50}, {420, 330}, 200, 150, 100, 50},   // past the right and bottom
        {{250, 150}, {-30, -40}, 250, 150, 0, 0},     // up and left past the corner
        {{400, 300}, {200, 100}, 100, 100, 200, 100}, // started beside the picture
    };
    for (const Case& c : cases) {
        QTest::mousePress(View().viewport(), Qt::LeftButton, Qt::AltModifier, c.from);
        QMouseEvent move(QEvent::MouseMove, QPointF(c.to), View().mapToGlobal(QPointF(c.to)),
                         Qt::NoButton, Qt::LeftButton, Qt::AltModifier);
        QApplication::sendEvent(View().viewport(), &move);
        EXPECT_EQ(Caption(), QString("Crop Size: %1x%2").arg(c.width).arg(c.height));
        QTest::mouseRelease(View().viewport(), Qt::LeftButton, Qt::AltModifier, c.to);
        SCOPED_TRACE(c.to.x());
        EXPECT_EQ(picture.Width(), c.width);
        EXPECT_EQ(picture.Height(), c.height);
        EXPECT_EQ(picture.Pixel(0, 0), RGBColor(c.left, c.top, 77));
        EXPECT_EQ(picture.Pixel(c.width - 1, c.height - 1),
                  RGBColor(c.left + c.width - 1, c.top + c.height - 1, 77));
        Click("Undo1");
    }
}

TEST_F(WindowTest, UnsavedWorkIsNeverLostWithoutAQuestion) {
    const std::string path = WriteBmp("a.bmp", 30, 20);
    Form->LoadDocument(QString::fromStdString(path));
    const auto closes = [&](auto&& how) {
        Form->show();
        how();
        const bool closed = !Form->isVisible();
        Form->show();
        return closed;
    };
    // Nothing changed: nothing asked.
    EXPECT_TRUE(closes([&] { Click("EXIT1"); }));
    EXPECT_TRUE(Dialogs->SaveQuestions.isEmpty());

    Click("Rotateright1");
    // Cancel keeps the window and the work, whichever way it was asked.
    Dialogs->SaveAnswers.assign(7, TSaveChangesAnswer::Cancel);
    const std::string other = WriteBmp("b.bmp", 5, 5);
    Dialogs->Files.push_back(QString::fromStdString(other));
    EXPECT_FALSE(closes([&] { Click("EXIT1"); }));
    EXPECT_FALSE(closes([&] { Form->close(); }));
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    EXPECT_FALSE(closes([&] { QTest::keyClick(Form.get(), Qt::Key_Q, Qt::ControlModifier); }));
    Click("Load1");
    Click("Reload1");
    Form->DropFiles({QString::fromStdString(other)});
    QGuiApplication::clipboard()->setImage(QImage(4, 3, QImage::Format_RGB32));
    Click("Paste1"); // a pasted picture replaces the document too
    EXPECT_EQ(Dialogs->SaveQuestions, QStringList(7, "a.bmp"));
    EXPECT_EQ(Dialogs->Files.size(), 1u); // the open dialog never opened
    EXPECT_EQ(Form->Document().Picture().Width(), 20);
    EXPECT_EQ(Form->Document().FileName(), path);

    // Save writes the work under a free name, then the command goes ahead.
    Dialogs->SaveAnswers = {TSaveChangesAnswer::Save};
    Click("Reload1");
    TBitmap saved;
    saved.LoadFromFile(Dir.File("a[1].bmp"));
    EXPECT_EQ(saved.Width(), 20);
    EXPECT_EQ(Form->Document().Picture().Width(), 30);

    // Undoing back to the saved picture leaves nothing to ask about.
    Dialogs->SaveQuestions.clear();
    Click("Frame1");
    Click("Undo1");
    EXPECT_TRUE(closes([&] { Click("EXIT1"); }));
    Click("Frame1");
    EXPECT_TRUE(closes([&] { Click("EXIT1"); })); // answered Discard
    EXPECT_EQ(Dialogs->SaveQuestions, QStringList{"a.bmp"});
}

TEST_F(WindowTest, APaintFailureIsToldOnceAndThePictureStillShows) {
    View().SetShrink(
        [](const TBitmap&, int32_t, int32_t) -> TViewPixels { throw std::bad_alloc(); });
    Form->LoadDocument(QString::fromStdString(WriteBmp("lines.bmp", 912, 684)));
    for (int i = 0; i < 2; ++i) {
        Form->resize(Form->width() + 10 * i, Form->height());
        const QImage shot = View().grab().toImage();
        QApplication::processEvents();
        // Shown plainly, half size: the view's pixel (10, 20) is (20, 40).
        EXPECT_EQ(shot.pixel(10, 20), qRgb(20, 40, 77));
    }
    EXPECT_EQ(Dialogs->Errors, QStringList{"Out of memory."});
}

TEST_F(WindowTest, UndoRedoAndShortcuts) {
    const std::string path = WriteBmp("a.bmp", 300, 200);
    Form->LoadDocument(QString::fromStdString(path));
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    const TBitmap& picture = Form->Document().Picture();
    const auto size = [&] { return QSize(picture.Width(), picture.Height()); };
    const auto key = [&](int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(&View(), static_cast<Qt::Key>(k), m);
    };
    // Rotate is a step like any other.
    key(Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(size(), QSize(200, 300));
    Click("Frame1");
    EXPECT_EQ(size(), QSize(208, 308));
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(size(), QSize(200, 300));
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(size(), QSize(300, 200));
    EXPECT_FALSE(Form->MenuAction("Undo1")->isEnabled());
    EXPECT_EQ(Caption(), "300x200 [300x200] 1.50");
    key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(size(), QSize(200, 300));
    key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(size(), QSize(208, 308));
    EXPECT_FALSE(Form->MenuAction("Redo1")->isEnabled());
    key(Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(size(), QSize(308, 208));

    // Each shortcut is shown in the menu and reaches its command.
    const std::pair<const char*, const char*> shown[] = {
        {"Load1", "Ctrl+O"},         {"Reload1", "F5"},         {"Save1", "Ctrl+S"},
        {"Saveas1", "Ctrl+Shift+S"}, {"Copy1", "Ctrl+C"},       {"Paste1", "Ctrl+V"},
        {"Rotateright1", "Ctrl+R"},  {"Rotateleft1", "Ctrl+L"}, {"EXIT1", "Ctrl+Q"},
        {"Undo1", "Ctrl+Z"},         {"Redo1", "Ctrl+Shift+Z"},
    };
    for (const auto& [name, keys] : shown) {
        QAction* action = Form->MenuAction(name);
        EXPECT_EQ(action->shortcut(), QKeySequence(keys)) << name;
        EXPECT_TRUE(action->isShortcutVisibleInContextMenu()) << name;
    }
    EXPECT_TRUE(Form->MenuAction("Redo1")->shortcuts().contains(QKeySequence("Ctrl+Y")));

    key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(test::FileExists(Dir.File("a[1].bmp")));
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(308, 208));
    key(Qt::Key_F5); // saved, so nothing to ask
    EXPECT_EQ(size(), QSize(300, 200));
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(size(), QSize(308, 208));
    Dialogs->Files.push_back(QString::fromStdString(path));
    key(Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(size(), QSize(300, 200));
    Dialogs->Files.push_back(QString::fromStdString(Dir.File("typed.png")));
    key(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(test::FileExists(Dir.File("typed.png")));
    EXPECT_TRUE(Dialogs->SaveQuestions.isEmpty());

    // Typing into the options bar's boxes stays typing.
    Ui::Form1& ui = Form->Controls();
    ui.SpinEdit1->setFocus();
    ui.SpinEdit1->selectAll();
    QTest::keyClicks(ui.SpinEdit1, "10");
    EXPECT_EQ(ui.SpinEdit1->cleanText(), "10");
}

TEST_F(WindowTest, EscapeCancelsACropInProgress) {
    Form->LoadDocument(QString::fromStdString(WriteBmp("a.bmp", 300, 200)));
    for (const Qt::KeyboardModifiers keys : {Qt::AltModifier, Qt::ControlModifier}) {
        QTest::mousePress(View().viewport(), Qt::LeftButton, keys, QPoint(20, 20));
        QMouseEvent move(QEvent::MouseMove, QPointF(200, 150),
                         View().mapToGlobal(QPointF(200, 150)), Qt::NoButton, Qt::LeftButton, keys);
        QApplication::sendEvent(View().viewport(), &move);
        EXPECT_FALSE(View().Outlines().empty());
        QTest::keyClick(&View(), Qt::Key_Escape, keys);
        EXPECT_FALSE(Form->FreeActive() || Form->StripActive());
        EXPECT_TRUE(View().Outlines().empty());
        EXPECT_EQ(Caption(), "300x200 [300x200] 1.50");
        QTest::mouseRelease(View().viewport(), Qt::LeftButton, keys, QPoint(200, 150));
        EXPECT_EQ(Form->Document().Picture().Width(), 300);
        EXPECT_FALSE(Form->Document().History().CanUndo());
    }
    // A command in the middle of a drag ends it: the selection was made on
    // the picture before.
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    QTest::mousePress(View().viewport(), Qt::LeftButton, Qt::ControlModifier, QPoint(20, 20));
    MoveTo(View().viewport(), QPoint(20, 60), Qt::ControlModifier);
    QTest::keyClick(&View(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_FALSE(Form->StripActive());
    QTest::mouseRelease(View().viewport(), Qt::LeftButton, Qt::ControlModifier, QPoint(20, 60));
    EXPECT_EQ(Form->Document().Picture().Width(), 200);
    EXPECT_EQ(Form->Document().Picture().Height(), 300);
    EXPECT_EQ(Form->Document().History().UndoSteps(), 1u);
}

TEST_F(WindowTest, ActualSizeShowsEveryPixelAndCropsExactly) {
    auto board = test::MakeBitmap(
        600, 800, [](int x, int y) { return (x + y) % 2 != 0 ? RGBColor(0, 0, 0) : clWhite; });
    TMemoryStream bytes;
    quillora::WriteBmp(*board, bytes);
    test::WriteBytes(Dir.File("board.bmp"), bytes.Bytes());
    Form->LoadDocument(QString::fromStdString(Dir.File("board.bmp")));
    EXPECT_EQ(Caption(), "256x342 [600x800] 0.75");
    QTest::keyClick(&View(), Qt::Key_1);
    EXPECT_TRUE(View().ActualSize());
    EXPECT_EQ(Caption(), "600x800 [600x800] 0.75");
    QWidget* surface = View().viewport();
    const auto checkBoard = [&](int left, int top) {
        const QImage shot = surface->grab().toImage();
        int wrong = 0;
        for (int y = 0; y < surface->height(); ++y) {
            for (int x = 0; x < surface->width(); ++x) {
                const bool black = (x + left + y + top) % 2 != 0;
                wrong += shot.pixel(x, y) != (black ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
            }
        }
        return wrong;
    };
    EXPECT_EQ(checkBoard(0, 0), 0);
    // The wheel and a middle-button drag scroll.
    QWheelEvent wheel(QPointF(50, 50), surface->mapToGlobal(QPointF(50, 50)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(surface, &wheel);
    const int scrolled = View().verticalScrollBar()->value();
    EXPECT_GT(scrolled, 0);
    QTest::mousePress(surface, Qt::MiddleButton, Qt::NoModifier, QPoint(200, 200));
    MoveTo(surface, QPoint(150, 190), Qt::NoModifier, Qt::MiddleButton);
    QTest::mouseRelease(surface, Qt::MiddleButton, Qt::NoModifier, QPoint(150, 190));
    EXPECT_EQ(View().horizontalScrollBar()->value(), 50);
    EXPECT_EQ(View().verticalScrollBar()->value(), scrolled + 10);
    EXPECT_EQ(checkBoard(50, scrolled + 10), 0);
    EXPECT_EQ(Form->Document().Picture().Width(), 600); // panning changes nothing

    // "0" fits again; the wheel does nothing there.
    QTest::keyClick(&View(), Qt::Key_0);
    EXPECT_FALSE(View().ActualSize());
    EXPECT_EQ(Caption(), "256x342 [600x800] 0.75");
    EXPECT_EQ(View().DisplayRect(), (TRect{0, 0, 256, 342}));
}

TEST_F(WindowTest, CropsMapToThePixelsUnderThePointerInBothViews) {
    Form->LoadDocument(QString::fromStdString(WriteBmp("photo.bmp", 1024, 768)));
    const TBitmap& picture = Form->Document().Picture();
    Click("ActualSize1");
    View().horizontalScrollBar()->setValue(10);
    View().verticalScrollBar()->setValue(20);
    QWidget* surface = View().viewport();
    Drag(surface, Qt::AltModifier, {5, 5}, {105, 55}, Qt::AltModifier);
    EXPECT_EQ(picture.Width(), 100);
    EXPECT_EQ(picture.Height(), 50);
    EXPECT_EQ(picture.Pixel(0, 0), RGBColor(15, 25, 77));
    Click("Undo1");
    // A 16:9 strip spans the whole picture width, 576 rows, its top under
    // the pointer.
    View().verticalScrollBar()->setValue(20);
    Drag(surface, Qt::ControlModifier, {5, 5}, {5, 40}, Qt::ControlModifier);
    EXPECT_EQ(picture.Width(), 1024);
    EXPECT_EQ(picture.Height(), 576);
    EXPECT_EQ(picture.Pixel(0, 0), RGBColor(0, 60, 77));
    Click("Undo1");

    // Fitted, the described mapping holds.
    Click("Fit1");
    Drag(surface, Qt::AltModifier, {100, 50}, {300, 200}, Qt::AltModifier);
    EXPECT_EQ(picture.Width(), 449);
    EXPECT_EQ(picture.Pixel(0, 0), RGBColor(225 % 256, 112, 77));
}

TEST_F(WindowTest, ACropInProgressShowsOnMidGrey) {
    auto grey = test::MakeBitmap(456, 342, [](int, int) { return RGBColor(128, 128, 128); });
    TMemoryStream bytes;
    quillora::WriteBmp(*grey, bytes);
    test::WriteBytes(Dir.File("grey.bmp"), bytes.Bytes());
    Form->LoadDocument(QString::fromStdString(Dir.File("grey.bmp")));
    // Dragged up and to the left: the size shows from the first move.
    QTest::mousePress(View().viewport(), Qt::LeftButton, Qt::AltModifier, QPoint(300, 200));
    MoveTo(View().viewport(), QPoint(100, 50), Qt::AltModifier);
    EXPECT_EQ(Caption(), "Crop Size: 200x150");
    const QImage shot = View().viewport()->grab().toImage();
    EXPECT_EQ(shot.pixel(200, 120), qRgb(128, 128, 128)); // inside: untouched
    EXPECT_LT(qGray(shot.pixel(20, 20)), 80);             // outside: dimmed
    EXPECT_LT(qGray(shot.pixel(400, 300)), 80);
    // The border has both black and white along it.
    int dark = 0;
    int light = 0;
    for (int x = 100; x < 300; ++x) {
        const int g = qGray(shot.pixel(x, 50));
        dark += g < 30 ? 1 : 0;
        light += g > 225 ? 1 : 0;
    }
    EXPECT_GT(dark, 50);
    EXPECT_GT(light, 50);
    QTest::mouseRelease(View().viewport(), Qt::LeftButton, Qt::AltModifier, QPoint(100, 50));
    EXPECT_EQ(Form->Document().Picture().Width(), 200);
    EXPECT_EQ(View().viewport()->grab().toImage().pixel(20, 20), qRgb(128, 128, 128));
}

TEST_F(WindowTest, SaveAsStartsFromTheFileAndRemembersTheRest) {
    auto picture = test::MakeBitmap(20, 10, [](int x, int y) { return RGBColor(x, y, 77); });
    std::string written;
    SaveGraphicToFile(Dir.File("p.jpg"), *picture, 0, true, written);
    Form->LoadDocument(QString::fromStdString(written));
    Click("Saveas1"); // cancelled
    EXPECT_EQ(Dialogs->LastSaveFolder, QString::fromStdString(Dir.Path() + "/"));
    EXPECT_TRUE(Dialogs->LastSaveType.startsWith("JPEG Image"))
        << Dialogs->LastSaveType.toStdString();

    // A .jpe file is a JPEG too: Save opens Save as.. (no error), on JPEG.
    test::WriteBytes(Dir.File("x.jpe"), test::ReadBytes(written));
    ASSERT_TRUE(Form->LoadDocument(QString::fromStdString(Dir.File("x.jpe"))));
    Dialogs->LastSaveName.clear();
    Click("Save1");
    EXPECT_TRUE(Dialogs->Errors.isEmpty());
    EXPECT_EQ(Dialogs->LastSaveName, "x");
    EXPECT_TRUE(Dialogs->LastSaveType.startsWith("JPEG Image"));
    EXPECT_FALSE(test::FileExists(Dir.File("x[1].jpe")));

    // The folder and type saved to last come back for a picture with no file,
    // also in the next run.
    const std::string sub = Dir.File("web");
    ASSERT_EQ(::mkdir(sub.c_str(), 0700), 0);
    Dialogs->SaveType = "Portable Networks Graphic (*.png) (*.[pP][nN][gG])";
    Dialogs->Files.push_back(QString::fromStdString(sub + "/out"));
    Click("Saveas1");
    ASSERT_TRUE(test::FileExists(sub + "/out.png"));
    const TWindowSettings remembered = TWindowSettings::Load();
    EXPECT_EQ(remembered.SaveFolder, QString::fromStdString(sub + "/"));
    EXPECT_EQ(remembered.SaveType, Dialogs->SaveType);

    auto dialogs = std::make_unique<TFakeDialogs>();
    TFakeDialogs& next = *dialogs;
    TForm1 again(std::move(dialogs), TWindowSettings::Load());
    QGuiApplication::clipboard()->setImage(QImage(4, 3, QImage::Format_RGB32));
    again.Paste1Click();
    again.Saveas1Click();
    EXPECT_EQ(next.LastSaveName, "");
    EXPECT_EQ(next.LastSaveFolder, QString::fromStdString(sub + "/"));
    EXPECT_EQ(next.LastSaveType, Dialogs->SaveType);
}

TEST_F(WindowTest, LoadStartsInTheShownFilesFolderOrTheOneOpenedLast) {
    Click("Load1"); // cancelled: the first run starts where the program was started
    EXPECT_EQ(Dialogs->LastOpenFolder, "");
    auto picture = test::MakeBitmap(8, 6, [](int x, int y) { return RGBColor(x, y, 9); });
    const std::string sub = Dir.File("photos");
    ASSERT_EQ(::mkdir(sub.c_str(), 0700), 0);
    std::string written;
    SaveGraphicToFile(sub + "/a.png", *picture, 0, true, written);
    Dialogs->Files.push_back(QString::fromStdString(written));
    Click("Load1");
    ASSERT_TRUE(Form->windowTitle().contains("[8x6]")) << Form->windowTitle().toStdString();
    Click("Load1"); // cancelled, in the shown file's folder
    EXPECT_EQ(Dialogs->LastOpenFolder, QString::fromStdString(sub + "/"));

    // A window with no file starts where a file was opened last, also in the
    // next run; so does Save as.. of a pasted picture before anything was saved.
    auto dialogs = std::make_unique<TFakeDialogs>();
    TFakeDialogs& next = *dialogs;
    TForm1 again(std::move(dialogs), TWindowSettings::Load());
    again.Load1Click();
    EXPECT_EQ(next.LastOpenFolder, QString::fromStdString(sub + "/"));
    QGuiApplication::clipboard()->setImage(QImage(4, 3, QImage::Format_RGB32));
    again.Paste1Click();
    again.Saveas1Click();
    EXPECT_EQ(next.LastSaveFolder, QString::fromStdString(sub + "/"));
}

TEST_F(WindowTest, TheWindowRemembersItsPlaceAndOptions) {
    Ui::Form1& ui = Form->Controls();
    QTest::mouseClick(ui.Aspect5, Qt::LeftButton);
    ui.SpinEdit2->setValue(7);
    ui.SpinEdit3->setValue(2);
    ui.SpinEdit1->setValue(9);
    Dialogs->Colors = {QColor(Qt::red), QColor(Qt::blue)};
    QTest::mouseClick(ui.Shape1, Qt::RightButton);
    QTest::mouseClick(ui.Shape1, Qt::LeftButton);
    Click("Bar1");
    Form->resize(520, 430);
    Click("EXIT1");
    ASSERT_FALSE(Form->isVisible());

    TForm1 again(std::make_unique<TFakeDialogs>(), TWindowSettings::Load());
    again.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
    Ui::Form1& next = again.Controls();
    EXPECT_TRUE(next.Aspect5->isChecked());
    EXPECT_TRUE(next.SpinEdit2->isEnabled());
    EXPECT_EQ(next.SpinEdit2->value(), 7);
    EXPECT_EQ(next.SpinEdit3->value(), 2);
    EXPECT_EQ(next.SpinEdit1->value(), 9);
    EXPECT_EQ(next.Shape1->PenColor(), QColor(Qt::red));
    EXPECT_EQ(next.Shape1->BrushColor(), QColor(Qt::blue));
    EXPECT_TRUE(next.Panel1->isHidden());
    EXPECT_FALSE(again.MenuAction("Bar1")->isChecked());
    EXPECT_EQ(again.size(), QSize(520, 430));

    // Values out of range or damaged keep their defaults.
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, "quillora", "quillora");
    store.setValue("options/aspect", 99);
    store.setValue("options/frameWidth", "wide");
    store.setValue("options/frameBand", "no colour");
    store.setValue("save/keepCameraData", "perhaps");
    store.sync();
    const TWindowSettings damaged = TWindowSettings::Load();
    EXPECT_EQ(damaged.AspectItem, 4);
    EXPECT_EQ(damaged.FrameWidth, 4);
    EXPECT_EQ(damaged.FrameBand, QColor(Qt::white));
    EXPECT_FALSE(damaged.KeepCameraData);
}

TEST(QtDialogs, SaveDialogOpensOnTheTypeGivenAndReportsItWhole) {
    test::TTempDir dir;
    const QStringList types = {"Windows Bitmap (*.bmp) (*.[bB][mM][pP])",
                               "Portable Networks Graphic (*.png) (*.[pP][nN][gG])"};
    QString shown;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        shown = dialog->selectedNameFilter();
        static_cast<QDialog*>(dialog)->accept(); // as the Save button does
    });
    TQtDialogs dialogs(nullptr);
    const auto chosen =
        dialogs.SavePicture(types, "out", QString::fromStdString(dir.Path()), types[1]);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_TRUE(shown.startsWith("Portable Networks Graphic"));
    EXPECT_EQ(chosen->NameFilter, types[1]);
    EXPECT_EQ(chosen->FileName, QString::fromStdString(dir.File("out")));
}

TEST(ClipboardBitmap, TransparencyIsLaidOverWhite) {
    QImage argb(3, 1, QImage::Format_ARGB32);
    argb.setPixel(0, 0, qRgba(0, 0, 0, 0));
    argb.setPixel(1, 0, qRgba(255, 0, 0, 128));
    argb.setPixel(2, 0, qRgb(10, 20, 30));
    TBitmap bitmap;
    ImageToBitmap(argb, bitmap);
    EXPECT_EQ(bitmap.PixelFormat(), pf32bit);
    EXPECT_EQ(bitmap.Pixel(0, 0), clWhite);
    const TColor half = bitmap.Pixel(1, 0);
    EXPECT_EQ(GetRValue(half), 255);
    EXPECT_NEAR(GetGValue(half), 127, 1);
    EXPECT_EQ(bitmap.Pixel(2, 0), RGBColor(10, 20, 30));

    QImage indexed(2, 1, QImage::Format_Indexed8);
    indexed.setColorTable({qRgba(0, 0, 0, 0), qRgb(10, 20, 30)});
    indexed.setPixel(0, 0, 0);
    indexed.setPixel(1, 0, 1);
    ImageToBitmap(indexed, bitmap);
    EXPECT_EQ(bitmap.PixelFormat(), pf8bit);
    EXPECT_EQ(bitmap.Pixel(0, 0), clWhite);
    EXPECT_EQ(bitmap.Pixel(1, 0), RGBColor(10, 20, 30));
}

// The remembered quality goes to lossy saves only; empty gives each format
// its own again.
TEST_F(WindowTest, SaveQualityIsUsedByLossySavesAndRemembered) {
    Form->LoadDocument(QString::fromStdString(WriteBmp("photo.bmp", 64, 48)));
    Dialogs->Inputs = {QString("0"), QString("101"), QString(" 20 ")};
    Click("SaveQuality1");
    EXPECT_EQ(Dialogs->SizeChecks, (QStringList{"Enter a quality from 1 to 100, or nothing",
                                                "Enter a quality from 1 to 100, or nothing",
                                                "JPEG, WebP and AVIF at 20"}));
    EXPECT_EQ(TWindowSettings::Load().SaveQuality, 20);

    Dialogs->Files = {QString::fromStdString(Dir.File("q.jpg")),
                      QString::fromStdString(Dir.File("q.png"))};
    Click("Saveas1");
    Click("Saveas1");
    EXPECT_TRUE(Dialogs->Errors.isEmpty()) << Dialogs->Errors.join("; ").toStdString();
    TMemoryStream at20;
    WriteJpegAtQuality(Form->Document().Picture(), at20, 20);
    EXPECT_EQ(test::ReadBytes(Dir.File("q.jpg")), at20.Bytes());
    EXPECT_TRUE(test::FileExists(Dir.File("q.png")));

    Dialogs->Inputs = {QString("")};
    Click("SaveQuality1");
    EXPECT_EQ(Dialogs->LastSizeText, "20");
    EXPECT_EQ(TWindowSettings::Load().SaveQuality, 0);
}

// A photo's camera data goes into saves only while the setting is on, fitted
// to the saved picture and without its location; the setting is remembered.
TEST_F(WindowTest, KeepCameraDataCopiesTheExifOnRequest) {
    const test::TCameraBlock block(false);
    const std::vector<uint8_t> pixels(16 * 12 * 3, 128);
    const std::string photo = Dir.File("camera.jpg");
    test::WriteBytes(photo,
                     test::JpegWithExif(test::WriteJpeg(16, 12, JCS_RGB, pixels), block.Bytes));
    Form->LoadDocument(QString::fromStdString(photo));
    const auto savedExif = [&](const char* name) {
        Dialogs->Files = {QString::fromStdString(Dir.File(name))};
        Click("Saveas1");
        EXPECT_TRUE(Dialogs->Errors.isEmpty()) << Dialogs->Errors.join("; ").toStdString();
        return LoadPicture(Dir.File(name)).Embedded.Exif;
    };
    EXPECT_TRUE(savedExif("plain.jpg").empty());

    Click("KeepCameraData1");
    EXPECT_TRUE(TWindowSettings::Load().KeepCameraData);
    // Orientation 6 turned the picture to 12 x 16.
    EXPECT_EQ(savedExif("kept.png"), PatchExif(block.Bytes, {12, 16, false}));
    TForm1 again(std::make_unique<TFakeDialogs>(), TWindowSettings::Load());
    EXPECT_TRUE(again.MenuAction("KeepCameraData1")->isChecked());

    Click("KeepCameraData1");
    EXPECT_FALSE(TWindowSettings::Load().KeepCameraData);
    EXPECT_TRUE(savedExif("plain-again.jpg").empty());
}

} // namespace
} // namespace quillora

namespace quillora {
namespace {

// Holds a reader back until opened, and opens by itself when it goes, so
// that a failing test never leaves a worker waiting.
struct TGate {
    std::promise<void> Promise;
    std::shared_future<void> Opened = Promise.get_future().share();
    bool Open = false;
    void OpenIt() {
        if (!Open) {
            Open = true;
            Promise.set_value();
        }
    }
    ~TGate() { OpenIt(); }
};

class LargeJpegTest : public WindowTest {
  protected:
    // A photo large enough for a preview: smooth, so quick to write.
    std::string WriteLargeJpeg() {
        auto picture = test::MakeBitmap(2400, 1800, [](int x, int y) {
            return RGBColor(x / 10 % 256, y / 8 % 256, (x + y) / 17 % 256);
        });
        std::string saved;
        SaveGraphicToFile(Dir.File("big.jpg"), *picture, 0, true, saved);
        return Dir.File("big.jpg");
    }
    QImage ShownPixels() { return View().ShownImage().convertToFormat(QImage::Format_RGB32); }
};

TEST_F(LargeJpegTest, PreviewShowsUntilTheFullPictureReplacesItAsAPlainLoadWould) {
    const std::string photo = WriteLargeJpeg();
    ASSERT_TRUE(Form->LoadDocument(QString::fromStdString(photo)));
    const QString plainCaption = Caption();
    const test::RgbImage plainPixels = test::ToRgb(Form->Document().Picture());
    const std::string street = WriteBmp("street.bmp", 300, 200);
    ASSERT_TRUE(Form->LoadDocument(QString::fromStdString(street)));

    TGate gate;
    Form->SetPictureReader([opened = gate.Opened](const std::string& name) {
        opened.wait();
        return TDocument::ReadPicture(name);
    });
    Form->OpenFile(QString::fromStdString(photo));
    ASSERT_TRUE(Form->Loading());
    // The preview is on screen and the caption tells the full picture's
    // sizes; the document is still the one before.
    EXPECT_TRUE(View().PreviewShown());
    EXPECT_FALSE(ShownPixels().isNull());
    EXPECT_EQ(Caption(), plainCaption);
    EXPECT_EQ(Form->Document().FileName(), street);

    gate.OpenIt();
    QTRY_VERIFY(!Form->Loading());
    EXPECT_FALSE(View().PreviewShown());
    EXPECT_EQ(Caption(), plainCaption);
    EXPECT_EQ(Form->Document().FileName(), photo);
    EXPECT_EQ(Form->Document().History().UndoSteps(), 0u);
    EXPECT_EQ(test::MaxDiff(test::ToRgb(Form->Document().Picture()), plainPixels), 0);
    EXPECT_TRUE(Dialogs->Errors.isEmpty());
}

TEST_F(LargeJpegTest, ACommandWaitsForTheFullPicture) {
    const std::string photo = WriteLargeJpeg();
    Form->OpenFile(QString::fromStdString(photo));
    ASSERT_TRUE(Form->Loading());
    QTest::keyClick(Form.get(), Qt::Key_R, Qt::ControlModifier); // rotate right
    EXPECT_FALSE(Form->Loading());
    EXPECT_EQ(Form->Document().FileName(), photo);
    EXPECT_EQ(Form->Document().Picture().Width(), 1800);
    EXPECT_EQ(Form->Document().History().UndoSteps(), 1u);
}

TEST_F(LargeJpegTest, AFailedFullReadKeepsTheDocumentAndSaysWhy) {
    const std::string photo = WriteLargeJpeg();
    const std::string street = WriteBmp("street.bmp", 300, 200);
    ASSERT_TRUE(Form->LoadDocument(QString::fromStdString(street)));
    Click("Sharpen1");
    const QString caption = Caption();
    Form->SetPictureReader([](const std::string&) {
        return TReadPicture{nullptr, "Cannot load image. Out of disk", {}};
    });
    Form->OpenFile(QString::fromStdString(photo));
    ASSERT_TRUE(Form->Loading());
    QTRY_VERIFY(!Form->Loading());
    EXPECT_EQ(Dialogs->Errors, QStringList{QString::fromStdString(
                                   ErrorReportText("Cannot load image. Out of disk"))});
    EXPECT_FALSE(View().PreviewShown());
    EXPECT_EQ(Form->Document().FileName(), street);
    EXPECT_EQ(Form->Document().Picture().Width(), 300);
    EXPECT_EQ(Form->Document().History().UndoSteps(), 1u);
    EXPECT_EQ(Caption(), caption);

    // An empty window gets its own caption back.
    TForm1 empty(std::make_unique<TFakeDialogs>());
    empty.show();
    const QString emptyCaption = empty.windowTitle();
    empty.SetPictureReader([](const std::string&) { return TReadPicture{nullptr, "Broken", {}}; });
    empty.OpenFile(QString::fromStdString(photo));
    ASSERT_TRUE(empty.Loading());
    QTRY_VERIFY(!empty.Loading());
    EXPECT_TRUE(empty.Document().Empty());
    EXPECT_EQ(empty.windowTitle(), emptyCaption);
}

TEST_F(LargeJpegTest, ADroppedPhotoShowsItsPreviewFirstAndFailsWithTheDropMessage) {
    const std::string photo = WriteLargeJpeg();
    TGate gate;
    Form->SetPictureReader([opened = gate.Opened](const std::string& name) {
        opened.wait();
        return TDocument::ReadPicture(name);
    });
    Form->DropFiles({QString::fromStdString(photo)});
    ASSERT_TRUE(Form->Loading());
    EXPECT_TRUE(View().PreviewShown());
    gate.OpenIt();
    QTRY_VERIFY(!Form->Loading());
    EXPECT_EQ(Form->Document().FileName(), photo);
    EXPECT_EQ(Form->Document().Picture().Width(), 2400);

    Form->SetPictureReader([](const std::string&) { return TReadPicture{nullptr, "Broken", {}}; });
    Form->DropFiles({QString::fromStdString(photo)});
    ASSERT_TRUE(Form->Loading());
    QTRY_VERIFY(!Form->Loading());
    EXPECT_EQ(Dialogs->Messages, QStringList{"Unsupported image file, or not an image!"});
    EXPECT_TRUE(Dialogs->Errors.isEmpty());
    EXPECT_EQ(Form->Document().Picture().Width(), 2400);
}

} // namespace
} // namespace quillora
