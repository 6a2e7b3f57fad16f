// The main window on a generated library, offscreen: the time from the
// program's start to a mapped window and to a filled one (the trees' reading
// progress counted, nothing left loading), and the memory then.
//   ui_bench_window_fill make <home> <files>   stores <files> files with two
//                                              markers each under <home>
//   ui_bench_window_fill open <home>           opens the window on it
// bench/window_fill.sh runs both at each size.
#include <QApplication>
#include <QWindow>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "BenchLibrary.h"
#include "base/IniFile.h"
#include "ui/main/FileTreeArea.h"
#include "ui/main/ViewFrm.h"
#include "ui/widgets/FileTreeModel.h"

using namespace pinlore;

namespace {

const auto kStart = std::chrono::steady_clock::now();

double Since() { return std::chrono::duration<double>(std::chrono::steady_clock::now() - kStart).count(); }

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

int Make(int files) {
    TPublicModule module;
    RegWriteBool(HKEY_LOCAL_MACHINE, kFirstRunKey, "FirstRun", false);
    AddSearchPath("/home/user/src/project");
    bench::MakeLibrary(2 * files, files);
    LibraryFactory().RebuildTypeTable();
    return 0;
}

int Open() {
    TPublicModule module;
    TMain main;
    main.resize(1200, 800);
    main.show();
    while (!main.windowHandle() || !main.windowHandle()->isExposed()) QApplication::processEvents();
    const double mapped = Since();
    const double mappedRss = MemoryMb().first;
    TFileTreeModel* tree = main.FileTree->Model();
    while (tree->Counting()) QApplication::processEvents(QEventLoop::AllEvents, 50);
    const double filled = Since();
    const auto [rss, peak] = MemoryMb();
    std::printf("  %7lld files: mapped %6.3f s (rss %6.1f MB)  filled %6.3f s  rss %6.1f MB  peak %6.1f MB  (%s)\n",
                static_cast<long long>(tree->LibraryFiles()), mapped, mappedRss, filled, rss, peak,
                qPrintable(main.FileTree->ProgressText()));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s make <home> <files> | open <home>\n", argv[0]);
        return 2;
    }
    qputenv("PINLORE_HOME", argv[2]);
    // The offscreen platform's notes on window hints are no figures.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        if (!text.contains(QLatin1String("propagateSizeHints"))) std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    QApplication app(argc, argv);
    const std::string what = argv[1];
    if (what == "make" && argc > 3) return Make(std::atoi(argv[3]));
    if (what == "open") return Open();
    return 2;
}
