#pragma once
// The progress window shown during long library work, and the progress
// operations behind the core's ProgressBegin ... ProgressEnd.
#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>
#include <mutex>
#include <string>
#include <vector>

#include "service/Progress.h"

class QLabel;
class QProgressBar;

namespace pinlore {

class TProgressForm : public QWidget {
    Q_OBJECT
public:
    explicit TProgressForm(QWidget* parent = nullptr);

    QLabel* lblTitle;
    QLabel* lblWait;
    QProgressBar* ProgressBar;
};

// The progress operations. While the window is shown every other window of
// the application is disabled; ProgressEnd enables exactly those again. A
// second ProgressBegin while the window is up keeps the windows it disabled
// before and adds the ones enabled since.
class TProgressWindowSink : public TProgressSink {
public:
    // The window is centred on mainWindow when one is given.
    explicit TProgressWindowSink(QWidget* mainWindow = nullptr);
    ~TProgressWindowSink() override;

    void Begin(const std::string& title) override;
    void Text(const std::string& title) override;
    void Step(int position) override;
    int Position() const override;
    void End() override;

    TProgressForm* Form() const { return Form_; }
    void SetMainWindow(QWidget* mainWindow) { MainWindow_ = mainWindow; }

private:
    void CenterOnMainWindow();
    void Refresh();
    static constexpr int kRefreshIntervalMs = 30;

    QPointer<QWidget> MainWindow_;
    QPointer<TProgressForm> Form_;
    std::mutex DisabledLock_;
    std::vector<QPointer<QWidget>> Disabled_;
    int Position_ = 0;
    QElapsedTimer LastRefresh_;
    QElapsedTimer LastText_;
    std::string PendingTitle_;
    bool HasPendingTitle_ = false;
};

// Installs a progress window sink for the lifetime of the object and puts the
// previous sink back afterwards.
class TProgressWindowInstaller {
public:
    explicit TProgressWindowInstaller(QWidget* mainWindow = nullptr)
        : Sink(mainWindow), Previous_(SetProgressSink(&Sink)) {}
    ~TProgressWindowInstaller() { SetProgressSink(Previous_); }
    TProgressWindowInstaller(const TProgressWindowInstaller&) = delete;
    TProgressWindowInstaller& operator=(const TProgressWindowInstaller&) = delete;

    TProgressWindowSink Sink;

private:
    TProgressSink* Previous_;
};

}  // namespace pinlore
