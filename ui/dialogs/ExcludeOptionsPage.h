#pragma once
// A page of the options window: the folders walks leave out ([Setup]
// "ExcludeDirs", "UseIgnoreFiles"), the watch of the search paths ([Setup]
// "WatchPaths") and the external editor's command ([Setup] "ExternalEditor"). The options window loads it with the settings,
// asks Problem() before OK and saves it on OK when Changed().
#include <QString>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace pinlore {

class TIniFile;

class TExcludeOptionsPage : public QWidget {
    Q_OBJECT
public:
    // The caption of its tab.
    static QString Caption() { return QStringLiteral("Folders and Editor"); }

    explicit TExcludeOptionsPage(QWidget* parent = nullptr);

    // Fills the controls; Changed() is false afterwards.
    void Load(const TIniFile& settings);
    // Writes the four values.
    void Save(TIniFile& settings) const;
    bool Changed() const { return Changed_; }
    // Why the page cannot be saved as it stands (an editor command whose
    // quotes do not close); empty when it can.
    QString Problem() const;

    QLineEdit* edtExcludeDirs;
    QCheckBox* chkUseIgnoreFiles;
    QCheckBox* chkWatchPaths;
    QLineEdit* edtExternalEditor;

private:
    bool Changed_ = false;
};

}  // namespace pinlore
