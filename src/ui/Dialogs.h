// Every dialog the window opens goes through this one interface, so that
// tests can answer them; TQtDialogs opens Qt's dialogs.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace quillora {

// What the save dialog was confirmed with: the file and the type shown.
struct TSaveChoice {
    QString FileName;
    QString NameFilter;
};

// What an entry in the size dialog gives: the resulting size to show, or the
// message when the entry cannot be used.
struct TSizeCheck {
    bool Usable = false;
    QString Text;
};
using TSizeChecker = std::function<TSizeCheck(const QString&)>;

// The answer to "Save changes to NAME?".
enum class TSaveChangesAnswer { Save, Discard, Cancel };

class TDialogs {
  public:
    virtual ~TDialogs() = default;
    // The open-picture dialog, started in folder (empty: the working
    // folder); the chosen file's full path.
    virtual std::optional<QString> OpenPicture(const QStringList& nameFilters,
                                               const QString& folder) = 0;
    // The save-picture dialog with a file name, a folder and a type (one of
    // nameFilters; empty: the first) to start with.
    virtual std::optional<TSaveChoice> SavePicture(const QStringList& nameFilters,
                                                   const QString& fileName, const QString& folder,
                                                   const QString& nameFilter) = 0;
    // "Save changes to NAME?" with Save, Discard and Cancel; Escape cancels.
    virtual TSaveChangesAnswer AskSaveChanges(const QString& name) = 0;
    // The size box: a caption, a prompt and the text to start with; it shows
    // what check says of the entry as it is typed, and stays open with the
    // message while the entry cannot be used. False when cancelled (text
    // then unchanged).
    virtual bool AskSize(const QString& caption, const QString& prompt, QString& text,
                         const TSizeChecker& check) = 0;
    virtual std::optional<QColor> ChooseColor(const QColor& initial) = 0;
    // A plain message with one OK button.
    virtual void ShowMessage(const QString& text) = 0;
    // The error report: a critical message box.
    virtual void ShowError(const QString& text) = 0;
};

class TQtDialogs : public TDialogs {
  public:
    explicit TQtDialogs(QWidget* parent) : FParent(parent) {}
    std::optional<QString> OpenPicture(const QStringList& nameFilters,
                                       const QString& folder) override;
    std::optional<TSaveChoice> SavePicture(const QStringList& nameFilters, const QString& fileName,
                                           const QString& folder,
                                           const QString& nameFilter) override;
    TSaveChangesAnswer AskSaveChanges(const QString& name) override;
    bool AskSize(const QString& caption, const QString& prompt, QString& text,
                 const TSizeChecker& check) override;
    std::optional<QColor> ChooseColor(const QColor& initial) override;
    void ShowMessage(const QString& text) override;
    void ShowError(const QString& text) override;

  private:
    QWidget* FParent;
};

} // namespace quillora
