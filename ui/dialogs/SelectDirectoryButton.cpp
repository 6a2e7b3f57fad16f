/*
 * Routes every folder pick through one replaceable handler, and gives a button that fills its
 * linked line edit with the picked folder. SelectFolder drops a start folder that does not exist
 * before calling the handler. Pick starts from the edit's text, or from Directory when there is no
 * edit, and emits DirectoryChanged only for a new folder.
 */
#include "ui/dialogs/SelectDirectoryButton.h"

#include <QFileDialog>
#include <QLineEdit>

#include "import/DirectoryImport.h"

namespace pinlore {

namespace {
// A function-local static, built on first use; replacing the handler overwrites this one object.
TSelectFolderHandler& Handler() {
    static TSelectFolderHandler handler = [](QWidget* parent, const QString& title, const QString& start) {
        return QFileDialog::getExistingDirectory(parent, title, start, QFileDialog::ShowDirsOnly);
    };
    return handler;
}
}  // namespace

TSelectFolderHandler SetSelectFolderHandler(TSelectFolderHandler handler) {
    TSelectFolderHandler previous = Handler();
    Handler() = std::move(handler);
    return previous;
}

QString SelectFolder(QWidget* parent, const QString& title, const QString& start) {
    const QString from = DirectoryExists(start.toStdString()) ? start : QString();
    // An empty handler gives an empty text, the same as a cancelled pick.
    return Handler() ? Handler()(parent, title, from) : QString();
}

TSelectDirectoryButton::TSelectDirectoryButton(QWidget* parent) : QPushButton(QStringLiteral("Browse..."), parent) {
    connect(this, &QPushButton::clicked, this, &TSelectDirectoryButton::Pick);
}

void TSelectDirectoryButton::SetOwnerControl(QLineEdit* edit) {
    Owner_ = edit;
    if (Owner_ && !Directory.isEmpty()) Owner_->setText(Directory);
}

void TSelectDirectoryButton::Pick() {
    const QString start = Owner_ ? Owner_->text() : Directory;
    const QString chosen = SelectFolder(window(), QStringLiteral("Please select a folder:"), start);
    // A whitespace-only result counts as a cancel, so Directory stays as it was.
    if (chosen.trimmed().isEmpty()) return;
    if (chosen != Directory) {
        Directory = chosen;
        emit DirectoryChanged();
    }
    // Also when the same folder is chosen again after the edit was typed over.
    if (Owner_) Owner_->setText(Directory);
}

}  // namespace pinlore
