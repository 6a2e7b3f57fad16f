#include "ui/main/Program.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>
#include <QProxyStyle>
#include <csignal>
#include <memory>
#include <stdexcept>

#include "import/FILEFIND.h"
#include "library/DataObjSource.h"
#include "service/uPublicUnit.h"
#include "ui/dialogs/ProgressFrm.h"
#include "ui/widgets/PublicUi.h"
#include "ui/main/ViewFrm.h"

namespace pinlore {

namespace {

// Tool tips show after 5 ms of hovering.
class TPinloreStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == QStyle::SH_ToolTip_WakeUpDelay) return 5;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

void ShowStartFailure(const QString& reason) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Pinlore"),
                    QStringLiteral("Pinlore cannot start: the marker library cannot be opened."), QMessageBox::Ok);
    box.setInformativeText(reason);
    box.exec();
}

// Puts the core's hooks back however the run ends.
class TCoreHooks {
public:
    TCoreHooks()
        : PreviousReport_(SetUserReport(&Report_)),
          PreviousPass_(SetProcessMessages([] { QCoreApplication::processEvents(); })) {}
    ~TCoreHooks() {
        SetProcessMessages(PreviousPass_);
        SetUserReport(PreviousReport_);
    }

private:
    TMessageBoxReport Report_;
    TUserReport* PreviousReport_;
    TProcessMessages PreviousPass_;
};

}  // namespace

int StartPinlore() {
    QApplication::setApplicationName(QStringLiteral("Pinlore"));
    QApplication::setApplicationDisplayName(QStringLiteral("Pinlore"));
    QApplication::setWindowIcon(ProgramIcon());  // every window's, and the task bar's
    QGuiApplication::setDesktopFileName(QStringLiteral("pinlore"));
    if (!dynamic_cast<TPinloreStyle*>(QApplication::style())) QApplication::setStyle(new TPinloreStyle);
    TCoreHooks hooks;

    std::unique_ptr<TPublicModule> module;
    try {
        module = std::make_unique<TPublicModule>();
    } catch (const std::exception& e) {
        ShowStartFailure(QString::fromStdString(e.what()));
        return 1;
    }
    (void)UiParts();  // the image lists and the shared layout join the module

    int code = 0;
    {
        TProgressWindowInstaller progress;
        auto main = std::make_unique<TMain>();
        progress.Sink.SetMainWindow(main.get());
        main->setWindowTitle(QStringLiteral("Pinlore"));
        main->ShowAsLeft();
        // Files given on the command line (the desktop entry's "Open With").
        const QStringList args = QCoreApplication::arguments();
        for (qsizetype i = 1; i < args.size(); ++i)
            if (QFileInfo(args[i]).isFile())
                main->OpenFileInPage(QFile::encodeName(QFileInfo(args[i]).absoluteFilePath()).toStdString());
        code = QApplication::exec();
        main.reset();  // saves the window state while the module is still there
    }
    module.reset();
    return code;
}

int RunPinlore(int argc, char** argv) {
    // A file size limit (ulimit -f) makes a write that passes it fail with
    // EFBIG, which is told and changes nothing, instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication app(argc, argv);
    return StartPinlore();
}

}  // namespace pinlore
