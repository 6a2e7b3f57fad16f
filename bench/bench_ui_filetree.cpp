// Filling the file tree from a library whose files sit in one folder (the
// case that grows worst), and from a library spread over many folders; the
// read filters' prune of a large tree, expanded and collapsed.
#include <QApplication>
#include <QTreeWidget>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "library/AbsDataObjSource.h"
#include "service/LibraryQueries.h"
#include "service/uPublicUnit.h"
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

double FillSeconds(int files, int folders) {
    return WithLibrary(files, folders, [] {
        QTreeWidget tree;
        const auto start = std::chrono::steady_clock::now();
        FillFileTree(&tree, 0);
        return Since(start);
    });
}

// The Dir page's read filters on a shown tree: a prune of the whole tree,
// expanded or collapsed.
double PruneSeconds(int files, int folders, bool expanded, int keep) {
    return WithLibrary(files, folders, [expanded, keep] {
        QTreeWidget tree;
        SetFileTreeImages(&tree);
        tree.resize(400, 800);
        tree.show();
        FillFileTree(&tree, 0);
        if (expanded) tree.expandAll();
        QApplication::processEvents();
        const auto start = std::chrono::steady_clock::now();
        PruneFileTree(&tree, keep);
        QApplication::processEvents();
        return Since(start);
    });
}

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const double one = FillSeconds(10000, 1);
    const double spread = FillSeconds(10000, 100);
    std::printf("file tree fill, 10,000 files in one folder:      %.3f s (goal under 0.5 s)\n", one);
    std::printf("file tree fill, 10,000 files in 100 folders:     %.3f s\n", spread);
    std::printf("ratio one folder / 100 folders:                  %.2f\n", spread > 0 ? one / spread : 0.0);
    const double expandedRead = PruneSeconds(20000, 200, true, fndReadFile);
    const double expandedUnread = PruneSeconds(20000, 200, true, fndUnreadFile);
    const double collapsed = PruneSeconds(20000, 200, false, fndReadFile);
    std::printf("read filter, 20,000 files in 200 folders, expanded:   %.3f s (goal under 0.3 s)\n", expandedRead);
    std::printf("unread filter, 20,000 files in 200 folders, expanded: %.3f s (goal under 0.3 s)\n", expandedUnread);
    std::printf("read filter, 20,000 files in 200 folders, collapsed:  %.3f s\n", collapsed);
    return 0;
}
