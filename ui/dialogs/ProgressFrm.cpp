#include "ui/dialogs/ProgressFrm.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <algorithm>

namespace pinlore {

TProgressForm::TProgressForm(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("ProgressForm"));
    setFixedSize(600, 53);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(192, 220, 192));
    setPalette(pal);
    setAutoFillBackground(true);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(12);
    setFont(f);

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("pnlMain"));
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setGeometry(0, 0, 600, 53);

    lblTitle = new QLabel(panel);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    lblTitle->setGeometry(8, 5, 584, 15);
    lblWait = new QLabel(QStringLiteral("Please wait..."), panel);
    lblWait->setObjectName(QStringLiteral("lblWait"));
    lblWait->setGeometry(8, 21, 584, 15);
    ProgressBar = new QProgressBar(panel);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);
    ProgressBar->setGeometry(2, 53 - 4 - 10, 596, 10);
}

TProgressWindowSink::TProgressWindowSink(QWidget* mainWindow) : MainWindow_(mainWindow) {}

TProgressWindowSink::~TProgressWindowSink() { End(); }

void TProgressWindowSink::CenterOnMainWindow() {
    QRect area;
    if (MainWindow_ && MainWindow_->isVisible())
        area = MainWindow_->frameGeometry();
    else if (QScreen* screen = QApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isValid()) Form_->move(area.center() - QPoint(Form_->width() / 2, Form_->height() / 2));
}

void TProgressWindowSink::Begin(const std::string& title) {
    // The window has no parent: a child of the main window would be disabled
    // along with it and drawn grey.
    if (Form_) {
        Form_->raise();
    } else {
        Form_ = new TProgressForm();
        Form_->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    Form_->lblTitle->setText(QString::fromStdString(title));
    Position_ = Form_->ProgressBar->value();
    LastRefresh_.invalidate();
    LastText_.invalidate();
    HasPendingTitle_ = false;
    CenterOnMainWindow();
    Form_->show();
    {
        std::lock_guard<std::mutex> lock(DisabledLock_);
        // Windows disabled by an earlier Begin stay on the list; only windows
        // enabled now are added, each once.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w == Form_ || !w->isEnabled()) continue;
            const bool listed =
                std::any_of(Disabled_.begin(), Disabled_.end(), [w](const QPointer<QWidget>& p) { return p == w; });
            if (!listed) Disabled_.emplace_back(w);
            w->setEnabled(false);
        }
    }
    Form_->repaint();
}

void TProgressWindowSink::Text(const std::string& title) {
    if (!Form_) return;
    // Titles that follow each other closely (a reload names every file) are
    // shown at the next paint; setting a label's text costs more than reading
    // a small file.
    if (LastText_.isValid() && LastText_.elapsed() < kRefreshIntervalMs) {
        PendingTitle_ = title;
        HasPendingTitle_ = true;
    } else {
        Form_->lblTitle->setText(QString::fromStdString(title));
        HasPendingTitle_ = false;
    }
    LastText_.start();
    Refresh();
}

void TProgressWindowSink::Step(int position) {
    if (!Form_) return;
    const int shown = position > 100 ? position - 100 : position;
    Position_ = std::clamp(shown, 0, 100);
    Refresh();
}

void TProgressWindowSink::Refresh() {
    // A reload reports every file; painting the window for each of many small
    // files would cost more than reading them. The window is painted and the
    // events handled at most every kRefreshIntervalMs, and at the end.
    if (LastRefresh_.isValid() && LastRefresh_.elapsed() < kRefreshIntervalMs) return;
    LastRefresh_.start();
    if (HasPendingTitle_) {
        Form_->lblTitle->setText(QString::fromStdString(PendingTitle_));
        HasPendingTitle_ = false;
        LastText_.start();
    }
    Form_->ProgressBar->setValue(Position_);
    Form_->repaint();
    QCoreApplication::processEvents();
}

int TProgressWindowSink::Position() const { return Form_ ? Position_ : 0; }

void TProgressWindowSink::End() {
    if (!Form_) return;
    {
        std::lock_guard<std::mutex> lock(DisabledLock_);
        while (!Disabled_.empty()) {
            // A window destroyed meanwhile is simply skipped.
            if (QWidget* w = Disabled_.back()) w->setEnabled(true);
            Disabled_.pop_back();
        }
    }
    Form_->hide();
    QCoreApplication::processEvents();
    delete Form_.data();
    Form_ = nullptr;
}

}  // namespace pinlore
