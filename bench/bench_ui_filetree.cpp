// The file tree over a library whose files sit in one folder (the case that
// grows worst), and over a library spread over many folders: the fill, the
// opening of the folders, the read filters, and the counting of the folders'
// reading progress.
#include <QApplication>
#include <QTreeView>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "library/AbsDataObjSource.h"
#include "service/LibraryQueries.h"
#include "service/uPublicUnit.h"
#include "ui/widgets/FileTreeModel.h"
#include "ui/widgets/TreeUtils.h"

using namespace pinlore;
namespace fs = std::filesystem;

namespace {

// A library of files spread over folders, a third of them read, in a
// temporary program folder; run() gets it open and its result is returned.
template <class Run>
double WithLibrary(int files, int folders, Run run) {
    const fs::path home = fs::temp_directory_path() / ("pinlore_bench_tree_" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home);
    qputenv("PINLORE_HOME", QByteArray::fromStdString(home.string()));
    double seconds = 0;
    {
        auto module = std::make_unique<TPublicModule>();
        AddSearchPath("/home/user/src/project");
        LibrarySource().StartTransaction();
        for (int i = 0; i < files; ++i)
            AddFileRecord(
                "/home/user/src/project/dir" + std::to_string(i % folders) + "/file" + std::to_string(i) + ".cpp",
                i % 3 == 0);
        LibrarySource().Commit();
        seconds = run();
    }
    fs::remove_all(home);
    return seconds;
}

double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The fill, then every folder opened in a shown view.
double OpenAllSeconds(int files, int folders) {
    return WithLibrary(files, folders, [] {
        QTreeView tree;
        TFileTreeModel model;
        tree.setModel(&model);
        tree.resize(400, 800);
        tree.show();
        const auto start = std::chrono::steady_clock::now();
        model.Fill(0);
        tree.expandAll();
        QApplication::processEvents();
        return Since(start);
    });
}

// A read filter on a shown, expanded tree.
double FilterSeconds(int files, int folders, int filter) {
    return WithLibrary(files, folders, [filter] {
        QTreeView tree;
        TFileTreeModel model;
        tree.setModel(&model);
        tree.resize(400, 800);
        tree.show();
        model.Fill(0);
        tree.expandAll();
        QApplication::processEvents();
        const auto start = std::chrono::steady_clock::now();
        model.Fill(filter, true);
        tree.expandAll();
        QApplication::processEvents();
        return Since(start);
    });
}

// The reading progress of the library and of the top folder, counted.
double CountSeconds(int files, int folders) {
    return WithLibrary(files, folders, [] {
        TFileTreeModel model;
        model.Fill(0);
        const auto start = std::chrono::steady_clock::now();
        model.FinishCounting();
        return Since(start);
    });
}

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const double one = OpenAllSeconds(10000, 1);
    const double spread = OpenAllSeconds(10000, 100);
    std::printf("file tree fill and open all, 10,000 files in one folder:  %.3f s (goal under 0.5 s)\n", one);
    std::printf("file tree fill and open all, 10,000 files in 100 folders: %.3f s\n", spread);
    std::printf("ratio one folder / 100 folders:                           %.2f\n", spread > 0 ? one / spread : 0.0);
    const double read = FilterSeconds(20000, 200, 1);
    const double unread = FilterSeconds(20000, 200, 2);
    std::printf("read filter, 20,000 files in 200 folders, expanded:       %.3f s (goal under 0.3 s)\n", read);
    std::printf("unread filter, 20,000 files in 200 folders, expanded:     %.3f s (goal under 0.3 s)\n", unread);
    std::printf("reading progress, 200,000 files in 2,000 folders:         %.3f s (in the background)\n",
                CountSeconds(200000, 2000));
    return 0;
}
