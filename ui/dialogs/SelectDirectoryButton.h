#pragma once
// A push button that lets the user pick a folder and writes it into the line
// edit beside it.
#include <QPointer>
#include <QPushButton>
#include <functional>

#include <QLineEdit>

namespace pinlore {

// The folder dialog: the chosen folder, or an empty text when cancelled. The
// start folder is preselected only when it exists. Replaceable (tests).
using TSelectFolderHandler = std::function<QString(QWidget* parent, const QString& title, const QString& start)>;
TSelectFolderHandler SetSelectFolderHandler(TSelectFolderHandler handler);
QString SelectFolder(QWidget* parent, const QString& title, const QString& start);

class TSelectDirectoryButton : public QPushButton {
    Q_OBJECT
public:
    explicit TSelectDirectoryButton(QWidget* parent = nullptr);

    QString Directory;
    // The edit that shows the folder; setting it writes Directory into it.
    void SetOwnerControl(QLineEdit* edit);
    QLineEdit* OwnerControl() const { return Owner_; }

signals:
    void DirectoryChanged();

private:
    void Pick();
    QPointer<QLineEdit> Owner_;
};

}  // namespace pinlore
