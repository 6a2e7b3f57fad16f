/*
 * Wraps a save-mode QFileDialog owned through unique_ptr and the marker records it was given,
 * which RecordsOf can build from marker objects. Execute runs the dialog and passes the chosen
 * name and filter to WriteTo. WriteTo adds a missing extension from the filter, picks the format
 * by extension, writes the bytes, and keeps the name in Written_ only on success.
 */
#include "ui/dialogs/ExportMarkersDlg.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>

#include "base/FileIO.h"
#include "service/MarkerLocator.h"

namespace pinlore {

namespace {

// The order shown in the dialog; the constructor preselects "markers.json", which matches the
// first entry.
const QStringList& Filters() {
    static const QStringList filters = {
        QStringLiteral("JSON (*.json)"),
        QStringLiteral("JSON Lines (*.jsonl)"),
        QStringLiteral("CSV (*.csv)"),
        QStringLiteral("Markdown (*.md)"),
    };
    return filters;
}

// Every export problem is shown with a warning icon, though the title says "Information".
void Tell(QWidget* parent, const QString& text) {
    QMessageBox::warning(parent, QStringLiteral("Information"), text, QMessageBox::Ok);
}

}  // namespace

TExportMarkersDlg::TExportMarkersDlg(QWidget* parent, std::vector<TMarkerRecord> records, const QString& folder)
    : Dialog_(std::make_unique<QFileDialog>(parent, QStringLiteral("Export Markers"), folder)),
      Records_(std::move(records)) {
    Dialog_->setAcceptMode(QFileDialog::AcceptSave);
    Dialog_->setFileMode(QFileDialog::AnyFile);
    Dialog_->setNameFilters(Filters());
    Dialog_->selectFile(QStringLiteral("markers.json"));
}

TExportMarkersDlg::~TExportMarkersDlg() = default;

// MarkerLinesOf gives one line per marker in the same order. The callback takes them by a running
// index, which holds only while MarkerRecordsOf calls it once per marker in order.
std::vector<TMarkerRecord> TExportMarkersDlg::RecordsOf(const std::vector<const TCodeInfoObj*>& markers) {
    const std::vector<int> lines = MarkerLinesOf(markers);
    std::size_t next = 0;  // MarkerRecordsOf asks in the order given
    return MarkerRecordsOf(markers, [&](const TCodeInfoObj&) { return lines[next++]; });
}

bool TExportMarkersDlg::Execute() {
    // An accepted dialog with no selected file is treated like Cancel.
    if (Dialog_->exec() != QDialog::Accepted || Dialog_->selectedFiles().isEmpty()) return false;
    return WriteTo(Dialog_->selectedFiles().front(), Dialog_->selectedNameFilter());
}

bool TExportMarkersDlg::WriteTo(QString fileName, const QString& filter) {
    QWidget* parent = Dialog_->parentWidget();
    // Example: "out" with filter "CSV (*.csv)" becomes "out.csv". A name like "out.txt" keeps its
    // suffix and then fails the format check below.
    if (QFileInfo(fileName).suffix().isEmpty()) {
        // "CSV (*.csv)" gives ".csv".
        auto match = QRegularExpression(QStringLiteral("\\*(\\.[A-Za-z]+)")).match(filter);
        // A filter with no "*.ext" part falls back to ".json".
        fileName += match.hasMatch() ? match.captured(1) : QStringLiteral(".json");
    }
    // encodeName gives the bytes of the name in the local file-name encoding, which the format
    // check and the writer receive.
    const std::string name = QFile::encodeName(fileName).toStdString();
    auto format = ExportFormatOfFileName(name);
    if (!format) {
        Tell(parent, QStringLiteral("Please choose a file name ending in .json, .jsonl, .csv or .md."));
        return false;
    }
    try {
        WriteFileBytes(name, ExportMarkers(Records_, *format));
    } catch (const std::exception& e) {
        Tell(parent, QStringLiteral("The markers were not exported.\n%1").arg(QString::fromUtf8(e.what())));
        return false;
    }
    // Only a successful write sets it, so WrittenFile() stays empty after any failure.
    Written_ = fileName;
    return true;
}

}  // namespace pinlore
