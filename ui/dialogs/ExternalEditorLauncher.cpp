/*
 * Opens a file at a line in the external editor. The template comes from the [Setup] setting or
 * $VISUAL and $EDITOR, and the file and line are filled in. The resulting argument list goes to
 * the current starter. The starter is a replaceable function kept in one static, so tests can swap
 * it through SetDetachedStarter and put the old one back.
 */
#include "ui/dialogs/ExternalEditorLauncher.h"

#include <QMessageBox>
#include <utility>

#include "service/ExternalEditor.h"
#include "base/IniFile.h"
#include "service/MarkerLocator.h"
#include "service/uPublicUnit.h"

namespace pinlore {

namespace {

// Built on first use around StartDetached; every launch goes through this one object.
TDetachedStarter& Starter() {
    static TDetachedStarter starter = [](const std::vector<std::string>& command) { return StartDetached(command); };
    return starter;
}

QString FromBytes(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// Returns the previous starter, so a caller can restore it after replacing it.
TDetachedStarter SetDetachedStarter(TDetachedStarter starter) { return std::exchange(Starter(), std::move(starter)); }

bool OpenInExternalEditor(QWidget* parent, const std::string& file, int line) {
    // With no PublicModule() the settings are not read, and the empty setting lets the template
    // come from the environment.
    std::string setting = PublicModule() ? Settings().ReadString("Setup", "ExternalEditor", "") : "";
    std::string text = ExternalEditorTemplate(setting, qEnvironmentVariable("VISUAL").toStdString(),
                                              qEnvironmentVariable("EDITOR").toStdString());
    // Fails, for example, when a quote in the template is not closed. That case and a failed start
    // both lead to the same message, which shows the template text, not the built command.
    auto command = ExternalEditorCommand(text, file, line);
    // The file name's bytes go to the editor as they are, UTF-8 or not.
    if (command && Starter()(*command)) return true;
    QMessageBox::warning(parent, QStringLiteral("Information"),
                         QStringLiteral("The external editor could not be started:\n%1").arg(FromBytes(text)),
                         QMessageBox::Ok);
    return false;
}

bool OpenMarkerInExternalEditor(QWidget* parent, const TCodeInfoObj& marker) {
    // Asks MarkerLinesInFile for this one marker, so front() is its line.
    return OpenInExternalEditor(parent, marker.OwnerFile, MarkerLinesInFile(marker.OwnerFile, {&marker}).front());
}

}  // namespace pinlore
