// The editor pages on big and many files: opening a 100,000-line file at the
// marker on its last line, saving it beside the safe write of the same bytes,
// opening 50 pages one after the other and closing them all, with the memory
// held before and after, and New Marker in a 1,000,000-line page (from the
// marker editor's OK to the line shown) beside opening that file at a marker
// and reading the page again, with a key typed into it. New Marker is timed
// from the editor's OK to the page's first paint with the new line, once the
// page has styled what it shows in the background.
#include <malloc.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "library/CodeLibDataUnit.h"
#include "base/FileIO.h"
#include "markers/SourceFileOperation.h"
#include "service/uPublicUnit.h"
#include "ui/dialogs/EditCodeInfoFrm.h"
#include "ui/main/EditorPages.h"
#include "ui/main/SynHighlighters.h"
#include "ui/main/ViewFrm.h"

using namespace pinlore;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::time_point from) { return std::chrono::duration<double, std::milli>(Clock::now() - from).count(); }

long RssKb() {
    malloc_trim(0);
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

std::string SourceLines(int count) {
    std::string s;
    s.reserve(static_cast<std::size_t>(count) * 48);
    for (int i = 0; i < count; ++i) s += "    total += values[" + std::to_string(i) + "] * factor; // step\n";
    return s;
}

// The time of the first paint of a widget after it is armed.
class TPaintClock : public QObject {
public:
    explicit TPaintClock(QWidget* widget) { widget->installEventFilter(this); }
    void Arm() { Painted.reset(); }
    std::optional<Clock::time_point> Painted;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !Painted) Painted = Clock::now();
        return false;
    }
};

void Settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    const fs::path home = fs::temp_directory_path() / ("pinlore-bench-editor-" + std::to_string(getpid()));
    fs::create_directories(home);
    setenv("PINLORE_HOME", home.c_str(), 1);
    int rc = 0;
    {
        TPublicModule module;
        RegWriteBool(HKEY_LOCAL_MACHINE, kFirstRunKey, "FirstRun", false);
        TMain main;
        main.resize(1200, 800);
        main.show();
        Settle();
        TEditorPages& pages = *main.EditorPages;

        // 1. A 100,000-line file with a marker on its last line.
        TCodeInfoObj marker("", &LibraryFactory());
        marker.Title = "Last";
        marker.TypePath = "Bench\\";
        const std::string big = (home / "big.cpp").string();
        marker.OwnerFile = big;
        marker.FileExt = ".cpp";
        const std::string bytes = SourceLines(99999) + OperationForExt(".CPP").ComposeMarkerLine(marker) + "\n";
        WriteFileBytes(big, bytes);
        double open = 1e9, save = 1e9, write = 1e9;
        for (int pass = 0; pass < 5; ++pass) {
            const auto t = Clock::now();
            const bool ok = main.OpenMarker(&marker);
            Settle();  // painted
            open = std::min(open, Ms(t));
            if (!ok || pages.ActiveCaretLine() != 99999) {
                std::fprintf(stderr, "the marker line was not shown\n");
                rc = 1;
            }
            pages.ActiveEditor()->SetModified(true);
            const auto s = Clock::now();
            pages.SavePage(pages.ActivePageIndex());
            save = std::min(save, Ms(s));
            const auto w = Clock::now();
            WriteFileBytes(big, bytes);
            write = std::min(write, Ms(w));
            pages.FreePage(pages.ActivePageIndex());
            Settle();
        }
        std::printf("editor: open a 100,000-line file at its last line's marker: %.1f ms (goal < 300 ms)\n", open);
        std::printf(
            "editor: save it: %.1f ms; safe write of the same bytes: %.1f ms; difference %.1f ms (goal < 50 ms)\n",
            save, write, save - write);

        // 2. 50 pages opened one after the other, then all closed.
        std::vector<std::string> files;
        for (int i = 0; i < 50; ++i) {
            files.push_back((home / ("page" + std::to_string(i) + ".cpp")).string());
            WriteFileBytes(files.back(), SourceLines(2000));
        }
        // One round first, so that what stays for the run (fonts, caches) is
        // counted in the figure before.
        for (const auto& f : files) main.OpenFileInPage(f);
        pages.ClosePages(true);
        Settle();
        const long before = RssKb();
        const auto t = Clock::now();
        for (const auto& f : files) main.OpenFileInPage(f);
        Settle();
        const long open50 = RssKb();
        pages.ClosePages(true);
        Settle();
        const double ms = Ms(t);
        const long after = RssKb();
        std::printf(
            "editor: open 50 pages of 2,000 lines and close them: %.1f ms; memory before %ld KiB, "
            "with the pages %ld KiB, after %ld KiB (%+.1f%%, goal within 10%%)\n",
            ms, before, open50, after, 100.0 * (after - before) / before);

        // 3. New Marker in a 1,000,000-line file, opened at a marker in its
        // middle.
        const std::string huge = (home / "huge.cpp").string();
        TCodeInfoObj middle("", &LibraryFactory());
        middle.Title = "Middle";
        middle.TypePath = "Bench\\";
        middle.OwnerFile = huge;
        middle.FileExt = ".cpp";
        const std::string hugeBytes =
            SourceLines(500000) + OperationForExt(".CPP").ComposeMarkerLine(middle) + "\n" + SourceLines(499999);
        // The safe write of its bytes, which New Marker does too.
        double hugeWrite = 1e9;
        for (int pass = 0; pass < 3; ++pass) {
            const auto w = Clock::now();
            WriteFileBytes(huge, hugeBytes);
            hugeWrite = std::min(hugeWrite, Ms(w));
        }
        pages.SetHighlighter(kAutomaticHighlighter);  // C++ for the .cpp file
        double openHuge = 1e9, newMarker = 1e9, reload = 1e9, key = 1e9;
        int topMoved = 0;
        for (int pass = 0; pass < 3; ++pass) {
            const auto o = Clock::now();
            const bool ok = main.OpenMarker(&middle);
            Settle();
            openHuge = std::min(openHuge, Ms(o));
            TSynEditor* editor = pages.ActiveEditor();
            if (!ok || !editor || pages.ActiveCaretLine() != 500000) {
                std::fprintf(stderr, "the middle marker was not shown\n");
                rc = 1;
                break;
            }
            // As a user finds it a moment later: the page has styled the text
            // above the marker, piece by piece between events, before the
            // next command starts.
            for (long styled = -1, same = 0; same < 3;) {
                QApplication::processEvents();
                const long now = editor->SendScintilla(QsciScintillaBase::SCI_GETENDSTYLED);
                same = now == styled ? same + 1 : 0;
                styled = now;
            }
            editor->setCursorPosition(500010, 0);
            const int top = editor->TopLine();
            Clock::time_point pressed;
            QTimer::singleShot(0, [&, pass] {
                auto* form = qobject_cast<TfrmEditCodeInfo*>(QApplication::activeModalWidget());
                if (!form) return;
                form->edtCaption->setText(QString::fromStdString("New " + std::to_string(pass)));
                form->edtTypePath->setText(QStringLiteral("Bench\\"));
                pressed = Clock::now();
                form->btnOK->click();
            });
            TPaintClock paints(editor->viewport());
            main.Action("actAddCodeInfoToFile")->trigger();
            paints.Arm();  // the page holds the new line now
            Settle();
            // Until the page first showed itself with the new line.
            if (paints.Painted)
                newMarker =
                    std::min(newMarker, std::chrono::duration<double, std::milli>(*paints.Painted - pressed).count());
            if (editor->text(500010).indexOf(QStringLiteral("New ")) < 0) {
                std::fprintf(stderr, "the new marker's line is not in the page\n");
                rc = 1;
            }
            if (editor->TopLine() != top) ++topMoved;
            const auto k = Clock::now();
            QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
            QApplication::sendEvent(editor, &space);
            Settle();
            key = std::min(key, Ms(k));
            editor->SetModified(false);
            const auto r = Clock::now();
            pages.ReloadPage(pages.ActivePageIndex());
            Settle();
            reload = std::min(reload, Ms(r));
            pages.FreePage(pages.ActivePageIndex());
            Settle();
        }
        // The floor on this machine: the first touch of as much fresh memory
        // as the file holds (the file's bytes are read into a buffer of that
        // size, and the editor keeps them and a style byte each).
        double touch = 1e9;
        for (int pass = 0; pass < 3; ++pass) {
            const std::size_t size = fs::file_size(huge);
            const auto t = Clock::now();
            std::unique_ptr<char[]> fresh(new char[size]);
            std::memset(fresh.get(), pass + 1, size);
            volatile char sink = fresh[size / 2];
            (void)sink;
            touch = std::min(touch, Ms(t));
        }
        std::printf(
            "editor: open a 1,000,000-line file at the marker in its middle: %.1f ms (goal < 300 ms); "
            "first touch of as much fresh memory as the file holds: %.1f ms\n",
            openHuge, touch);
        std::printf(
            "editor: New Marker in it, from OK to the line shown: %.1f ms; safe write of the file's bytes: %.1f ms; "
            "difference %.1f ms (goal < 100 ms; the view moved %d of 3 times)\n",
            newMarker, hugeWrite, newMarker - hugeWrite, topMoved);
        std::printf("editor: a key typed into it: %.1f ms; reading the page again from the file: %.1f ms\n", key,
                    reload);
        main.close();
    }
    fs::remove_all(home);
    return rc;
}
