/*
 * Implements the dialog interface with modal Qt dialogs parented to the window's widget. Most
 * methods build their dialog on the stack and run exec(). A rejection or an empty result becomes
 * nullopt, false or Cancel, so callers only see what the user confirmed. SavePicture translates
 * the type the dialog reports back into the full filter the caller passed. AskSize connects a live
 * message label and a guarded OK button to the caller's checker.
 */
#include "ui/Dialogs.h"

#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>

namespace quillora {

namespace {
const char* const kTitle = "Quillora";
}

std::optional<QString> TQtDialogs::OpenPicture(const QStringList& nameFilters,
                                               const QString& folder) {
    QFileDialog dialog(FParent);
    // An empty folder leaves the dialog at its own start directory.
    if (!folder.isEmpty()) {
        dialog.setDirectory(folder);
    }
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(nameFilters);
    // Only the descriptions are listed, which hides the any-case patterns QtNameFilters generates.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().front();
}

std::optional<TSaveChoice> TQtDialogs::SavePicture(const QStringList& nameFilters,
                                                   const QString& fileName, const QString& folder,
                                                   const QString& nameFilter) {
    QFileDialog dialog(FParent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(nameFilters);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    // Saving never overwrites (an existing name gets a free variant), so
    // there is nothing to confirm.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // No default suffix: the window gives a bare name the extension of the
    // type shown, which the dialog reports below.
    if (!folder.isEmpty()) {
        dialog.setDirectory(folder);
    }
    // Only a filter that is in the list is selected; otherwise the dialog keeps its first.
    if (nameFilters.contains(nameFilter)) {
        dialog.selectNameFilter(nameFilter);
    }
    dialog.selectFile(fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    // With the details hidden the dialog reports the type as shown, without
    // its patterns; the caller gets back the whole filter it gave.
    QString type = dialog.selectedNameFilter();
    for (const QString& filter : nameFilters) {
        // Either the exact entry or the shown text followed by " (" matches, so "Windows Bitmap"
        // finds "Windows Bitmap (*.[bB][mM][pP])". Without a match the shown text is returned as
        // it is.
        if (filter == type || filter.startsWith(type + " (")) {
            type = filter;
            break;
        }
    }
    return TSaveChoice{dialog.selectedFiles().front(), type};
}

TSaveChangesAnswer TQtDialogs::AskSaveChanges(const QString& name) {
    QMessageBox box(QMessageBox::Warning, kTitle, QString("Save changes to %1?").arg(name),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, FParent);
    // Enter saves and Escape cancels.
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Save:
        return TSaveChangesAnswer::Save;
    case QMessageBox::Discard:
        return TSaveChangesAnswer::Discard;
    // Any other result, such as closing the box, counts as Cancel.
    default:
        return TSaveChangesAnswer::Cancel;
    }
}

bool TQtDialogs::AskSize(const QString& caption, const QString& prompt, QString& text,
                         const TSizeChecker& check) {
    QDialog dialog(FParent);
    dialog.setWindowTitle(caption);
    auto* layout = new QVBoxLayout(&dialog); // NOLINT: the widgets are owned by the dialog
    auto* entry = new QLineEdit(text);       // NOLINT
    auto* result = new QLabel;               // NOLINT
    auto* buttons =                          // NOLINT
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(new QLabel(prompt)); // NOLINT
    layout->addWidget(entry);
    layout->addWidget(result);
    layout->addWidget(buttons);
    // tell shows the checker's text for the current entry. It runs on every edit, on a refused OK
    // and once before exec, so the label is filled from the start.
    const auto tell = [&] { result->setText(check(entry->text()).Text); };
    QObject::connect(entry, &QLineEdit::textChanged, &dialog, tell);
    // OK is intercepted: the dialog closes only when the entry is usable. Otherwise the message is
    // shown and the entry is selected for retyping.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        if (check(entry->text()).Usable) {
            dialog.accept();
            return;
        }
        tell();
        entry->setFocus();
        entry->selectAll();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    tell();
    entry->selectAll();
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    // text is written only on accept, so a cancel leaves it as it was passed in.
    text = entry->text();
    return true;
}

std::optional<QColor> TQtDialogs::ChooseColor(const QColor& initial) {
    const QColor color = QColorDialog::getColor(initial, FParent);
    // getColor returns an invalid colour when the dialog is cancelled.
    if (!color.isValid()) {
        return std::nullopt;
    }
    return color;
}

void TQtDialogs::ShowMessage(const QString& text) {
    QMessageBox::information(FParent, kTitle, text, QMessageBox::Ok);
}

void TQtDialogs::ShowError(const QString& text) {
    QMessageBox::critical(FParent, kTitle, text, QMessageBox::Ok);
}

} // namespace quillora
