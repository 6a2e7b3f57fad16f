#pragma once
// The main window's file and library commands: Add Files, Add Directory, the
// search path and options windows, Empty Marker Library, Reload All Path, and
// the current file handed to the desktop, and the help shown in a window of
// the program (the home page too, unless one is set).
#include <QObject>
#include <QString>
#include <QUrl>

namespace pinlore {

class TMain;

class TFileCommands : public QObject {
    Q_OBJECT
public:
    // Connects the frame's actions to the commands.
    explicit TFileCommands(TMain* main);

    // The home page: [Setup] "HomePage" when it holds a web address, else the
    // about section of the help file.
    static QUrl HomePageUrl();

public slots:
    void actOpenSourceFileExecute();
    void actLoadDirectoryExecute();
    void actSearchSetupExecute();
    void actSystemSetupExecute();
    void actClearAllExecute();
    void actReLoadAllDirExecute();
    void actCopyFilePathToClipBoardExecute();
    void actBrowseFilePathExecute();
    void actExcuteCurrentFileExecute();
    void actHelpExecute();
    void actHomePageExecute();

private:
    // The help window at the anchor (none: the top).
    void ShowHelp(const QString& anchor = QString());
    TMain* Main_;
};

}  // namespace pinlore
