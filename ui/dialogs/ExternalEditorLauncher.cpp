#include "ui/dialogs/ExternalEditorLauncher.h"

#include <QMessageBox>
#include <QProcess>
#include <utility>

#include "service/ExternalEditor.h"
#include "service/IniFile.h"
#include "service/MarkerLocator.h"
#include "service/uPublicUnit.h"

namespace pinlore {

namespace {

TDetachedStarter& Starter() {
    static TDetachedStarter starter = [](const QString& program, const QStringList& arguments) {
        return QProcess::startDetached(program, arguments);
    };
    return starter;
}

QString FromBytes(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

TDetachedStarter SetDetachedStarter(TDetachedStarter starter) { return std::exchange(Starter(), std::move(starter)); }

bool OpenInExternalEditor(QWidget* parent, const std::string& file, int line) {
    std::string setting = PublicModule() ? Settings().ReadString("Setup", "ExternalEditor", "") : "";
    std::string text = ExternalEditorTemplate(setting, qEnvironmentVariable("VISUAL").toStdString(),
                                              qEnvironmentVariable("EDITOR").toStdString());
    auto command = ExternalEditorCommand(text, file, line);
    if (command) {
        QStringList arguments;
        for (std::size_t i = 1; i < command->size(); ++i) arguments << QString::fromLocal8Bit((*command)[i]);
        if (Starter()(QString::fromLocal8Bit(command->front()), arguments)) return true;
    }
    QMessageBox::warning(parent, QStringLiteral("Information"),
                         QStringLiteral("The external editor could not be started:\n%1").arg(FromBytes(text)),
                         QMessageBox::Ok);
    return false;
}

bool OpenMarkerInExternalEditor(QWidget* parent, const TCodeInfoObj& marker) {
    return OpenInExternalEditor(parent, marker.OwnerFile, MarkerLinesInFile(marker.OwnerFile, {&marker}).front());
}

}  // namespace pinlore
