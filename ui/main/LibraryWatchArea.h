#pragma once
// The main window's watch of its search paths (and of the folders of files
// imported one by one): while [Setup] "WatchPaths" is on, files other
// programs change are read again a moment after the changes settle, and the
// trees, the marker list and the count follow, keeping what the user had
// selected, opened and scrolled to; a page whose file changed is checked as
// on its activation (reloaded when unmodified, asked about when modified).
#include <QObject>
#include <QString>
#include <memory>

class QSocketNotifier;
class QTimer;

namespace pinlore {

class TMain;
class TLibraryWatch;
struct TWatchChanges;
struct TReloadFilesResult;

class TLibraryWatchArea : public QObject {
    Q_OBJECT
public:
    explicit TLibraryWatchArea(TMain* main);
    ~TLibraryWatchArea() override;

    // Watches what the library and the settings name now (or nothing when
    // watching is off). Runs after each command that changes them.
    void Restart();
    bool Watching() const { return Watch_ != nullptr; }

    // What the last notice said (a search path gone, too many folders).
    QString LastNotice;

private slots:
    void ReadEvents();
    void Tick();

private:
    void Apply(const TWatchChanges& changes);
    void RefreshViews();
    void CheckPages(const TWatchChanges& changes);
    void Notice(const QString& text);
    void Schedule();

    TMain* Main_;
    std::unique_ptr<TLibraryWatch> Watch_;
    QSocketNotifier* Notifier_ = nullptr;
    QTimer* Timer_;
};

}  // namespace pinlore
