#include "ui/Dialogs.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace quillora {

namespace {
const char* const kTitle = "Quillora";
}

std::optional<QString> TQtDialogs::OpenPicture(const QStringList& nameFilters) {
    QFileDialog dialog(FParent);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(nameFilters);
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
    if (nameFilters.contains(nameFilter)) {
        dialog.selectNameFilter(nameFilter);
    }
    dialog.selectFile(fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return TSaveChoice{dialog.selectedFiles().front(), dialog.selectedNameFilter()};
}

TSaveChangesAnswer TQtDialogs::AskSaveChanges(const QString& name) {
    QMessageBox box(QMessageBox::Warning, kTitle, QString("Save changes to %1?").arg(name),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, FParent);
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Save:
        return TSaveChangesAnswer::Save;
    case QMessageBox::Discard:
        return TSaveChangesAnswer::Discard;
    default:
        return TSaveChangesAnswer::Cancel;
    }
}

bool TQtDialogs::InputQuery(const QString& caption, const QString& prompt, QString& text) {
    bool ok = false;
    const QString result =
        QInputDialog::getText(FParent, caption, prompt, QLineEdit::Normal, text, &ok);
    if (ok) {
        text = result;
    }
    return ok;
}

std::optional<QColor> TQtDialogs::ChooseColor(const QColor& initial) {
    const QColor color = QColorDialog::getColor(initial, FParent);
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
