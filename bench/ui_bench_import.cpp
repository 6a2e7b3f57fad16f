// The import windows against pinlore-cli over the same 20,000-file tree,
// driven offscreen: the directory wizard's Scan and Add against
// `pinlore-cli import`, the search path window's Reload All over three paths
// against three `pinlore-cli reload` runs, the main window's Reload All Path
// (its trees and marker list filled) against `pinlore-cli reload --all`. Also how the wizard answers during
// a scan: the gaps between its count updates, the delay of Stop, and its scan
// against the bare scan of the core.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QTreeWidget>
#include <QLineEdit>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>

#include "import/DirectoryImport.h"
#include "import/FILEFIND.h"
#include "service/LibraryQueries.h"
#include "service/SearchPaths.h"
#include "service/uPublicUnit.h"
#include "ui/dialogs/LoadFrm.h"
#include "ui/dialogs/PathOptionsFrm.h"
#include "ui/dialogs/ProgressFrm.h"
#include "ui/main/FileTreeArea.h"
#include "ui/main/ViewFrm.h"
#include "ui/widgets/FileTreeModel.h"

using namespace pinlore;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kFiles = 20000;
constexpr int kMarkersPerFile = 10;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

void WriteFile(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

const char* kIni =
    "[FileType]\nSlashes=*.c;*.h;*.cpp;*.java|//||True\nBraces=*.pas;*.inc|{|}|True\nHash=*.py|#||True\n";

// Three top folders p0, p1, p2; 20 files a folder; ten marker lines a file
// among thirty lines of code.
void MakeTree(const fs::path& root) {
    const char* exts[] = {".c", ".h", ".cpp", ".java", ".pas", ".inc", ".py"};
    int n = 0;
    for (int f = 0; f < kFiles; ++f) {
        const int folder = f / 20;
        const fs::path dir = root / ("p" + std::to_string(folder % 3)) / ("a" + std::to_string(folder / 30)) /
                             ("c" + std::to_string(folder));
        if (f % 20 == 0) fs::create_directories(dir);
        const std::string ext = exts[f % 7];
        std::string cs = "//", cf;
        if (ext == ".pas" || ext == ".inc") cs = "{", cf = "}";
        if (ext == ".py") cs = "#";
        std::string text;
        for (int m = 0; m < kMarkersPerFile; ++m, ++n) {
            for (int k = 0; k < 3; ++k)
                text += "    value_" + std::to_string(k) + " = compute(" + std::to_string(m) + ", " +
                        std::to_string(k) + ");\n";
            text += cs + "<-M-><-C->Marker " + std::to_string(n) + "</-C-><-T->Area" + std::to_string(n % 13) +
                    "\\Topic" + std::to_string(n % 7) + "\\</-T-><-H->hint " + std::to_string(n) + "</-H-></-M->" + cf +
                    "\n";
        }
        WriteFile(dir / ("file" + std::to_string(f) + ext), text);
    }
}

double RunCli(const std::string& cli, const fs::path& home, const std::string& args) {
    const std::string cmd = "PINLORE_HOME='" + home.string() + "' '" + cli + "' " + args + " >/dev/null 2>&1";
    const auto t0 = Clock::now();
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "bench: '%s' failed\n", cmd.c_str());
    return Seconds(t0);
}

// Answers every message box that shows while the call runs (Yes to a
// question) as soon as it shows: a polling timer would add its period to
// each box.
class TBoxAnswerer : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* box = qobject_cast<QMessageBox*>(watched);
        if (box && event->type() == QEvent::Show) {
            QTimer::singleShot(0, box, [box] {
                if (QAbstractButton* yes = box->button(QMessageBox::Yes))
                    yes->click();
                else
                    box->accept();
            });
        }
        return false;
    }
};

void AnswerBoxesDuring(const std::function<void()>& call) {
    TBoxAnswerer answerer;
    qApp->installEventFilter(&answerer);
    call();
    qApp->removeEventFilter(&answerer);
}

std::string CliPath(int argc, char** argv) {
    if (argc > 1 && fs::exists(argv[1])) return argv[1];
    return (fs::canonical("/proc/self/exe").parent_path().parent_path() / "cli" / "pinlore-cli").string();
}

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::string cli = CliPath(argc, argv);
    const fs::path work = fs::temp_directory_path() / ("pinlore-ui-bench-" + std::to_string(::getpid()));
    const fs::path tree = work / "tree", home = work / "home", cliHome = work / "cli-home";
    for (const auto& d : {tree, home, cliHome}) fs::create_directories(d);
    WriteFile(home / "pinlore.INI", kIni);
    WriteFile(cliHome / "pinlore.INI", kIni);
    std::printf("ui import bench: generating %d files with %d marker lines\n", kFiles, kFiles * kMarkersPerFile);
    MakeTree(tree);
    std::system(("find '" + tree.string() + "' -type f -print0 | xargs -0 cat >/dev/null").c_str());

    qputenv("PINLORE_HOME", QByteArray::fromStdString(home.string()));
    QApplication app(argc, argv);
    auto module = std::make_unique<TPublicModule>();
    TProgressWindowInstaller progress;
    SetProcessMessages([] { QCoreApplication::processEvents(); });

    // The bare scan of the core: the floor for the wizard's scan.
    auto t0 = Clock::now();
    {
        TDirectoryScan scan;
        std::vector<TScannedFile> files;
        scan.OnScanned = [&files](TScannedFile& f) { files.push_back(std::move(f)); };
        scan.Run(tree.string());
    }
    const double bareScan = Seconds(t0);

    // The wizard: Scan, with the gaps between count updates, then Add.
    TLoadFrm wizard;
    wizard.show();
    wizard.edtPath->setText(QString::fromStdString(tree.string()));
    QString lastCount;
    auto lastChange = Clock::now();
    double maxGap = 0;
    int updates = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (wizard.statPanel1->text() == lastCount) return;
        const auto now = Clock::now();
        if (updates > 0) maxGap = std::max(maxGap, std::chrono::duration<double>(now - lastChange).count());
        lastChange = now;
        lastCount = wizard.statPanel1->text();
        ++updates;
    });
    watch.start(10);
    t0 = Clock::now();
    wizard.btnOKClick();
    const double scan = Seconds(t0);
    watch.stop();
    const int rows = wizard.LvCodeInfo->topLevelItemCount();
    t0 = Clock::now();
    wizard.btnSaveClick();
    const double add = Seconds(t0);

    // Stop half-way through a second scan.
    double stopDelay = -1;
    Clock::time_point stopAt;
    QTimer::singleShot(static_cast<int>(scan * 500), &wizard, [&] {
        stopAt = Clock::now();
        wizard.btnCannelClick();
    });
    wizard.btnOKClick();
    if (stopAt != Clock::time_point{}) stopDelay = Seconds(stopAt);
    wizard.close();

    const double cliImport = RunCli(cli, cliHome, "import '" + tree.string() + "'");

    // Reload All over the three paths.
    for (int i = 0; i < 3; ++i) {
        const std::string p = (tree / ("p" + std::to_string(i))).string();
        if (!SearchPathExists(p)) AddSearchPath(p);
        RunCli(cli, cliHome, "path add '" + p + "'");
    }
    double reloadAll = 0;
    {
        Tfrmtem paths;
        t0 = Clock::now();
        AnswerBoxesDuring([&] { paths.btnReloadAllClick(); });
        reloadAll = Seconds(t0);
    }
    double cliReloads = 0;
    for (int i = 0; i < 3; ++i)
        cliReloads += RunCli(cli, cliHome, "reload '" + (tree / ("p" + std::to_string(i))).string() + "'");

    // The main window's Reload All Path against `pinlore-cli reload --all`
    // over the three paths (the tree's root, a search path since the
    // wizard's Add and the import, is dropped: it holds them), the best of
    // three runs each, taken in turns.
    RemoveSearchPathNamed(tree.string());
    RunCli(cli, cliHome, "path remove '" + tree.string() + "'");
    double mainReload = 1e9, cliReloadAll = 1e9;
    int mainFiles = 0;
    {
        TMain main;
        main.show();
        for (int round = 0; round < 3; ++round) {
            t0 = Clock::now();
            AnswerBoxesDuring([&] { main.Action("actReLoadAllDir")->trigger(); });
            mainReload = std::min(mainReload, Seconds(t0));
            cliReloadAll = std::min(cliReloadAll, RunCli(cli, cliHome, "reload --all"));
        }
        // The files under the tree, as its reading progress counts them.
        main.FileTree->Model()->FinishCounting();
        mainFiles = static_cast<int>(main.FileTree->Model()->LibraryFiles());
    }

    std::printf("wizard scan:   %6.3f s  (%d rows; bare core scan %6.3f s, ratio %.2f, goal <= 1.10)\n", scan, rows,
                bareScan, scan / bareScan);
    std::printf("wizard add:    %6.3f s\n", add);
    std::printf("wizard scan+add %6.3f s  vs  pinlore-cli import %6.3f s: ratio %.2f (goal <= 1.3)\n", scan + add,
                cliImport, (scan + add) / cliImport);
    std::printf("count updates during the scan: %d, longest gap %.0f ms (goal <= 100 ms)\n", updates, maxGap * 1000);
    std::printf("stop acted after %.1f ms (goal <= 100 ms)\n", stopDelay * 1000);
    std::printf("reload all (3 paths): %6.3f s  vs  3 x pinlore-cli reload %6.3f s: ratio %.2f (goal <= 1.2)\n",
                reloadAll, cliReloads, reloadAll / cliReloads);
    std::printf(
        "main window reload all: %6.3f s (%d files in its tree)  vs  pinlore-cli reload --all %6.3f s: ratio "
        "%.2f (goal <= 1.2)\n",
        mainReload, mainFiles, cliReloadAll, mainReload / cliReloadAll);

    module.reset();
    fs::remove_all(work);
    return 0;
}
