#pragma once
// The help shown in a window of the program itself: Help.html of the program
// folder (or the help built into the program), with its links followed in
// the window and addresses outside it handed to the desktop.
#include <QDialog>
#include <QString>

class QTextBrowser;

namespace pinlore {

class THelpWindow : public QDialog {
    Q_OBJECT
public:
    explicit THelpWindow(QWidget* parent = nullptr);

    // Shows the help at the anchor (none: its top) and brings the window to
    // the front.
    void ShowAt(const QString& anchor = QString());
    QTextBrowser* Browser() const { return Browser_; }

private:
    void Load();
    QTextBrowser* Browser_;
    bool Loaded_ = false;
};

}  // namespace pinlore
