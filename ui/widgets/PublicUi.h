#pragma once
// The windows' share of the data module: the image lists of the trees, the
// shared layout object, the two standard question boxes, opening a path with
// the desktop, the default window font, and the message box that reports the
// core's errors.
#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

#include "library/UserReport.h"
#include "service/uPublicUnit.h"
#include "ui/widgets/FormUI.h"

class QWidget;

namespace pinlore {

// Registers the compiled-in pictures (done by every routine that needs them).
void InitUiResources();

// A picture of the program's icon set at one size: icons/<name>.svg drawn
// at size x size pixels for a screen of the given pixel ratio (0: the
// application's), so that it is sharp on a scaled screen. Unknown names give
// a null pixmap.
QPixmap IconPixmap(const QString& name, int size, qreal ratio = 0);
// The same picture as an icon, drawn at whatever size and pixel ratio it is
// shown. Unknown names give a null icon.
QIcon AppIcon(const QString& name);
// The program's own icon (window and task bar).
QIcon ProgramIcon();

// A list of pictures of one size, addressed by index.
class TImageList {
public:
    TImageList() = default;
    // An empty name leaves its slot without a picture.
    TImageList(int size, std::initializer_list<const char*> names);
    int Size() const { return Size_; }
    int Count() const { return static_cast<int>(Names_.size()); }
    QIcon Icon(int index) const;
    QPixmap Pixmap(int index) const;

private:
    int Size_ = 16;
    QList<QString> Names_;
};

class TPublicUiParts : public TModuleUiParts {
public:
    TPublicUiParts();
    TImageList ImgListTree;            // 0 type group, 1 type, 2 selected type
    TImageList ImgListFileTree;        // 0 folder, 1 unused, 2 selected file, 3 read file, 4 unread file
    TImageList ImageListTypeTreeMenu;  // 0 new type, 1 rename, 2 remove
    TFormUI SharedFormLayout;
};

// The window parts of the data module in force (created on first use); a
// stand-alone set when no data module exists, so helpers work in isolation.
TPublicUiParts& UiParts();
inline TFormUI& SharedFormLayout() { return UiParts().SharedFormLayout; }

// "Confirm" with a question icon / "Information" with a warning icon; Yes and
// No; true when Yes was pressed.
bool ConfirmBox(const QString& text);
bool WarningBox(const QString& text);

// Asks the desktop to open the path with its default handler (a folder in the
// file manager). Never runs the file as a program. The handler can be
// replaced (tests); the default is QDesktopServices::openUrl.
void ShellOpen(const QString& path);
using TShellOpenHandler = std::function<bool(const QUrl&)>;
TShellOpenHandler SetShellOpenHandler(TShellOpenHandler handler);
QUrl ShellUrlOf(const QString& path);
// The same for an address already made (a page with a fragment).
void ShellOpenUrl(const QUrl& url);

// "Tahoma" 8 on the window's direct child controls.
void SetFormFont(QWidget* form);

// The core's errors in a message box.
class TMessageBoxReport : public TUserReport {
public:
    void ShowError(const std::string& text) override;
};

}  // namespace pinlore
