/*
 * Holds small message helpers. Both checks return their test result and show at most one message
 * box, picked by that result. An empty message text means nothing is shown in that case.
 */
#include "ui/dialogs/InputChecks.h"

#include <QApplication>
#include <QMessageBox>

#include "import/DirectoryImport.h"

namespace pinlore {

// fromStdString decodes UTF-8; only CR LF pairs are turned into "\n", and a lone CR is left as it
// is.
QString UiText(const std::string& text) {
    QString s = QString::fromStdString(text);
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return s;
}

// Without a parent the box is centred on the active window. exec blocks until OK.
void InfoBox(const QString& text, const QString& title, QWidget* parent) {
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok,
                    parent ? parent : QApplication::activeWindow());
    box.exec();
}

// Example: CheckEmpty(path, "Please input...", QString()) shows a box only when path is empty and
// returns true then.
bool CheckEmpty(const QString& text, const QString& ifEmpty, const QString& ifNotEmpty) {
    const bool empty = text.isEmpty();
    const QString& message = empty ? ifEmpty : ifNotEmpty;
    if (!message.isEmpty()) InfoBox(message);
    return empty;
}

bool CheckDirectoryExists(const QString& path, const QString& ifExists, const QString& ifMissing) {
    // The path goes to DirectoryExists as UTF-8 bytes.
    const bool exists = DirectoryExists(path.toStdString());
    const QString& message = exists ? ifExists : ifMissing;
    if (!message.isEmpty()) InfoBox(message, QString::fromUtf8("提示"));
    return exists;
}

}  // namespace pinlore
