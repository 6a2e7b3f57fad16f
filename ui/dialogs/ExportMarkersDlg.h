#pragma once
// "Export Markers...": asks for a file name and writes the given markers (the
// rows of the marker list) in the format of its extension: .json, .jsonl,
// .csv or .md. A name without an extension gets the one of the chosen filter.
#include <QString>
#include <memory>
#include <vector>

#include "service/MarkerExport.h"

class QFileDialog;
class QWidget;

namespace pinlore {

class TCodeInfoObj;

class TExportMarkersDlg {
public:
    TExportMarkersDlg(QWidget* parent, std::vector<TMarkerRecord> records, const QString& folder = {});
    // The records of library markers (the marker list's rows), each with the
    // line where it stands in its file and its file's read flag.
    static std::vector<TMarkerRecord> RecordsOf(const std::vector<const TCodeInfoObj*>& markers);
    ~TExportMarkersDlg();

    // Shows the dialog modally and writes the file on OK. True when written;
    // false when cancelled or when writing failed (told in a message box).
    bool Execute();
    // Writes the records to the name (the filter giving the extension when
    // the name has none). A name of no known format, or a file that cannot
    // be written, is told in a message box and writes nothing.
    bool WriteTo(QString fileName, const QString& filter);

    QFileDialog* Dialog() const { return Dialog_.get(); }
    const QString& WrittenFile() const { return Written_; }

private:
    std::unique_ptr<QFileDialog> Dialog_;
    std::vector<TMarkerRecord> Records_;
    QString Written_;
};

}  // namespace pinlore
