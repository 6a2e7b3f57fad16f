/*
 * Shows the help in a non-modal dialog around a QTextBrowser. The contents are loaded only on the
 * first ShowAt, from a help file when HelpFileToOpen names one, else from the built-in HTML. Links
 * inside the help are followed in the browser, while http, https and mailto links are sent to
 * ShellOpenUrl.
 */
#include "ui/dialogs/HelpWindow.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "service/HelpFile.h"
#include "ui/widgets/PublicUi.h"

namespace pinlore {

THelpWindow::THelpWindow(QWidget* parent) : QDialog(parent), Browser_(new QTextBrowser(this)) {
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("Pinlore Help"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setModal(false);
    Browser_->setObjectName(QStringLiteral("HelpText"));
    // openLinks lets the browser follow internal links itself; with openExternalLinks off, it does
    // not hand links to the desktop on its own.
    Browser_->setOpenLinks(true);
    Browser_->setOpenExternalLinks(false);
    // Links inside the help are followed here; others (web addresses, files
    // of other kinds) go to the desktop.
    connect(Browser_, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https") ||
            url.scheme() == QLatin1String("mailto")) {
            // When the source is set again inside the anchorClicked handler, QTextBrowser drops
            // its own navigation to the clicked link.
            Browser_->setSource(Browser_->source());  // stays where it was
            ShellOpenUrl(url);
        }
    });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setObjectName(QStringLiteral("BtnClose"));
    // Close only hides this non-modal window; the loaded text stays for the next ShowAt.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Browser_, 1);
    layout->addWidget(buttons);
    SetFormFont(this);
    resize(760, 600);
}

void THelpWindow::Load() {
    // Loaded_ makes later calls keep the page and position the user left, instead of reloading the
    // file.
    if (Loaded_) return;
    Loaded_ = true;
    const std::string file = HelpFileToOpen();
    // An empty name from HelpFileToOpen means no help file, so the built-in text is used.
    if (!file.empty())
        Browser_->setSource(QUrl::fromLocalFile(QString::fromStdString(file)));
    else
        Browser_->setHtml(QString::fromStdString(BuiltInHelpText()));
}

void THelpWindow::ShowAt(const QString& anchor) {
    Load();
    // Shows, raises and activates in that order, so a window hidden behind others comes to the
    // front.
    show();
    raise();
    activateWindow();
    // (Once shown: the text is laid out for the window's width.)
    if (anchor.isEmpty())
        Browser_->moveCursor(QTextCursor::Start);
    else
        Browser_->scrollToAnchor(anchor);
}

}  // namespace pinlore
