// Filling the file tree from a library whose files sit in one folder (the
// case that grows worst), and from a library spread over many folders.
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
#include "ui/dialogs/TreeUtils.h"

using namespace pinlore;
namespace fs = std::filesystem;

namespace {

double FillSeconds(int files, int folders) {
    const fs::path home = fs::temp_directory_path() / ("pinlore_bench_tree_" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home);
    qputenv("PINLORE_HOME", QByteArray::fromStdString(home.string()));
    double seconds = 0;
    {
        auto module = std::make_unique<TPublicModule>();
        LibrarySource().StartTransaction();
        for (int i = 0; i < files; ++i)
            AddFileRecord("/home/user/src/project/dir" + std::to_string(i % folders) + "/file" + std::to_string(i) + ".cpp",
                          i % 3 == 0);
        LibrarySource().Commit();
        QTreeWidget tree;
        const auto start = std::chrono::steady_clock::now();
        FillFileTree(&tree, 0);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    fs::remove_all(home);
    return seconds;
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
    return 0;
}
