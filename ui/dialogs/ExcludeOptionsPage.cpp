/*
 * Builds an options page with two group boxes: one for folder exclusion and path watching, one for
 * the external editor command. Load copies four [Setup] keys into the controls and then clears the
 * change flag. Any user edit or toggle sets that flag again. Save writes the trimmed texts and
 * "True" or "False". Problem only test-builds the editor command, so the options window can refuse
 * OK before anything is saved.
 */
#include "ui/dialogs/ExcludeOptionsPage.h"

#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "service/ExternalEditor.h"
#include "service/LibraryWatch.h"
#include "base/IniFile.h"

namespace pinlore {

namespace {

// The size is passed explicitly, so exactly the string's bytes are decoded, including any zero
// bytes inside it.
QString FromBytes(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
std::string ToBytes(const QString& text) { return text.toUtf8().toStdString(); }

// Compares case-insensitively after trimming, so " Yes " and "ON" count as true; empty or any
// other text is false.
bool TrueText(const QString& text) {
    const QString t = text.trimmed().toLower();
    return t == QLatin1String("true") || t == QLatin1String("1") || t == QLatin1String("yes") ||
           t == QLatin1String("on");
}

// A word-wrapped hint whose normal text colour is taken from its own palette's disabled colour, so
// it reads as grey beside the controls.
QLabel* Note(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, p.color(QPalette::Disabled, QPalette::WindowText));
    label->setPalette(p);
    return label;
}

}  // namespace

TExcludeOptionsPage::TExcludeOptionsPage(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(10);

    auto* folders = new QGroupBox(QStringLiteral("Folders left out of imports and reloads"), this);
    auto* fl = new QVBoxLayout(folders);
    auto* lblExcludeDirs = new QLabel(QStringLiteral("Folder &names (separated by ;):"), folders);
    edtExcludeDirs = new QLineEdit(folders);
    edtExcludeDirs->setObjectName(QStringLiteral("edtExcludeDirs"));
    edtExcludeDirs->setPlaceholderText(QStringLiteral("node_modules;build;*.egg-info"));
    lblExcludeDirs->setBuddy(edtExcludeDirs);
    chkUseIgnoreFiles = new QCheckBox(QStringLiteral("Leave out what &.gitignore and .ignore files name"), folders);
    chkUseIgnoreFiles->setObjectName(QStringLiteral("chkUseIgnoreFiles"));
    fl->addWidget(lblExcludeDirs);
    fl->addWidget(edtExcludeDirs);
    fl->addWidget(Note(QStringLiteral("A pattern may hold * and ?; one with a / is taken from the imported folder "
                                      "(gen/out). Left-out folders are not searched at all."),
                       folders));
    fl->addWidget(chkUseIgnoreFiles);
    chkWatchPaths =
        new QCheckBox(QStringLiteral("&Watch the search paths: files other programs change are read again"), folders);
    chkWatchPaths->setObjectName(QStringLiteral("chkWatchPaths"));
    fl->addWidget(chkWatchPaths);

    auto* editor = new QGroupBox(QStringLiteral("External editor"), this);
    auto* el = new QVBoxLayout(editor);
    auto* lblExternalEditor = new QLabel(QStringLiteral("&Command (%f the file, %l the line):"), editor);
    edtExternalEditor = new QLineEdit(editor);
    edtExternalEditor->setObjectName(QStringLiteral("edtExternalEditor"));
    lblExternalEditor->setBuddy(edtExternalEditor);
    // Uses an empty setting with the current $VISUAL and $EDITOR, so the placeholder shows the
    // template the field falls back to when left empty.
    const std::string defaultTemplate = ExternalEditorTemplate("", qEnvironmentVariable("VISUAL").toStdString(),
                                                               qEnvironmentVariable("EDITOR").toStdString());
    edtExternalEditor->setPlaceholderText(FromBytes(defaultTemplate));
    el->addWidget(lblExternalEditor);
    el->addWidget(edtExternalEditor);
    el->addWidget(Note(QStringLiteral("For example code -g %f:%l or vim +%l %f. Empty: $VISUAL, then $EDITOR, "
                                      "then the desktop's opener."),
                       editor));

    layout->addWidget(folders);
    layout->addWidget(editor);
    layout->addStretch(1);

    // textEdited fires only for typing, never for setText, but toggled also fires for setChecked;
    // both cases reach this lambda.
    auto changed = [this] { Changed_ = true; };
    connect(edtExcludeDirs, &QLineEdit::textEdited, this, changed);
    connect(edtExternalEditor, &QLineEdit::textEdited, this, changed);
    connect(chkUseIgnoreFiles, &QCheckBox::toggled, this, changed);
    connect(chkWatchPaths, &QCheckBox::toggled, this, changed);
}

void TExcludeOptionsPage::Load(const TIniFile& settings) {
    edtExcludeDirs->setText(FromBytes(settings.ReadString("Setup", "ExcludeDirs", "")));
    chkUseIgnoreFiles->setChecked(TrueText(FromBytes(settings.ReadString("Setup", "UseIgnoreFiles", "False"))));
    edtExternalEditor->setText(FromBytes(settings.ReadString("Setup", "ExternalEditor", "")));
    // This checkbox is read through WatchPathsSetting, not TrueText with its own default.
    chkWatchPaths->setChecked(WatchPathsSetting(settings));
    // setChecked above fires toggled whenever the state changes, which set Changed_ through the
    // lambda; resetting it here makes a freshly loaded page count as unchanged.
    Changed_ = false;
}

void TExcludeOptionsPage::Save(TIniFile& settings) const {
    // Trimmed, so a field holding only blanks is saved as empty.
    settings.WriteString("Setup", "ExcludeDirs", ToBytes(edtExcludeDirs->text().trimmed()));
    settings.WriteString("Setup", "UseIgnoreFiles", chkUseIgnoreFiles->isChecked() ? "True" : "False");
    settings.WriteString("Setup", "ExternalEditor", ToBytes(edtExternalEditor->text().trimmed()));
    settings.WriteString("Setup", "WatchPaths", chkWatchPaths->isChecked() ? "True" : "False");
}

QString TExcludeOptionsPage::Problem() const {
    const QString command = edtExternalEditor->text().trimmed();
    if (!command.isEmpty() && !ExternalEditorCommand(ToBytes(command), "/f", 1))
        return QStringLiteral("Please input a valid external editor command: a quote is not closed.");
    return {};
}

}  // namespace pinlore
