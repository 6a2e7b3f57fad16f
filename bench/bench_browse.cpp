// The main window's browsing on a large library, offscreen: 200,000 markers
// in 20,000 files. Times the empty-key search that lists every marker, the
// list of a type node of 50,000 markers, the rebuild of the trees and the
// start-up that restores the list; then the file tree of one folder of
// 10,000 files. Prints each time and the memory of the process against its
// goal (the peer figure): ratio = time / goal.
#include <QApplication>
#include <QTreeWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

#include "BenchLibrary.h"
#include "base/IniFile.h"
#include "ui/widgets/FileTreeModel.h"
#include "ui/widgets/MarkerListModel.h"
#include "ui/widgets/TreeUtils.h"
#include "ui/main/MarkerListArea.h"
#include "ui/main/TypeTreeArea.h"
#include "ui/main/ViewFrm.h"

using namespace pinlore;
namespace fs = std::filesystem;

namespace {

double Since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Resident and peak resident memory of the process, in MB.
std::pair<double, double> MemoryMb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    double rss = 0, peak = 0;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) rss = std::atof(line.c_str() + 6) / 1024.0;
        if (line.rfind("VmHWM:", 0) == 0) peak = std::atof(line.c_str() + 6) / 1024.0;
    }
    return {rss, peak};
}

void Row(const char* what, double seconds, double goal, int rows) {
    const auto [rss, peak] = MemoryMb();
    std::printf("  %-34s %8.3f s  goal %4.2f s  ratio %5.2fx  rows %7d  rss %6.1f MB  peak %6.1f MB\n", what, seconds,
                goal, seconds / goal, rows, rss, peak);
}

template <class F>
double Best(int runs, F work) {
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        work();
        QApplication::processEvents();
        best = std::min(best, Since(t0));
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const fs::path home = fs::temp_directory_path() / ("pinlore-bench-browse-" + std::to_string(::getpid()));
    fs::create_directories(home);
    qputenv("PINLORE_HOME", QByteArray::fromStdString(home.string()));
    // The offscreen platform's notes on window hints are no figures.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        if (!text.contains(QLatin1String("propagateSizeHints"))) std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    QApplication app(argc, argv);
    {
        TPublicModule module;
        RegWriteBool(HKEY_LOCAL_MACHINE, kFirstRunKey, "FirstRun", false);
        std::printf("browse: generating 200,000 markers in 20,000 files\n");
        bench::MakeLibrary(200000, 20000);
        LibraryFactory().RebuildTypeTable();
        Settings().WriteString("MainForm", "LastListPageIndex", "0");
        Settings().WriteString("MainForm", "LastListStrTitle", "Hot\\Topic\\");

        std::printf("browse: main window offscreen, best of 3 (goal: each under 1 s and 300 MB)\n");
        std::unique_ptr<TMain> main;
        const double startup = Best(3, [&] {
            main.reset();
            main = std::make_unique<TMain>();
            main->resize(1200, 800);
            main->show();
        });
        Row("start-up restoring a type node", startup, 1.0, main->lvPasFiles()->RowCount());

        const double search =
            Best(3, [&] { main->MarkerList->SearchMarkers(QString(), QStringLiteral("<All>"), false); });
        Row("search, empty key, <All>", search, 1.0, main->lvPasFiles()->RowCount());

        QTreeWidgetItem* hot = FindNodeByPath(main->tvType(), QStringLiteral("Hot\\Topic\\"));
        const double node = Best(3, [&] { main->MarkerList->FillListFromNode(lsTypeNode, hot); });
        Row("type node of 50,000 markers", node, 1.0, main->lvPasFiles()->RowCount());

        const double rebuild = Best(3, [&] { main->TypeTree->RebuildTrees(); });
        Row("RebuildTrees", rebuild, 1.0, main->tvDirTree()->model()->rowCount());
        main.reset();

        // One folder of 10,000 files.
        LibraryFactory().ClearFiles();
        LibrarySource().StartTransaction();
        for (int f = 0; f < 10000; ++f) AddFileRecord("/home/user/big/file" + std::to_string(f) + ".c", f % 2 == 0);
        LibrarySource().Commit();
        // The tree's fill and the opening of the folder.
        TFileTreeModel tree;
        int shown = 0;
        const double fileTree = Best(3, [&] {
            tree.Fill(0);
            shown = tree.rowCount(tree.IndexOfPath(QStringLiteral("/home/user/big/file0.c")).parent());
        });
        Row("file tree, folder of 10,000 files", fileTree, 0.5, shown);
    }
    std::error_code ec;
    fs::remove_all(home, ec);
    return 0;
}
