/*
 * Renders the program's SVG icons from the compiled-in resources into pixmaps cached by name and
 * size, and builds icons and image lists from them. It also creates the UI parts object on the
 * data module, shows yes/no and error message boxes, and opens paths or URLs through a handler
 * that can be replaced.
 */
#include "ui/main/PublicUi.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMessageBox>
#include <QPainter>
#include <QSvgRenderer>

// The icons are compiled into the UI library; a static library has to
// register them by hand.
static void InitPinloreResources() { Q_INIT_RESOURCE(pinlore); }

namespace pinlore {

void InitUiResources() {
    // The static local runs the registration on the first call only. IconPixmap calls this itself,
    // so icons load even when nothing registered the resources beforehand.
    static const bool done = (InitPinloreResources(), true);
    (void)done;
}

QPixmap IconPixmap(const QString& name, int size) {
    InitUiResources();
    static QHash<QString, QPixmap> cache;
    // The cache key joins name and size, for example "dir@16". A missing or invalid SVG is cached
    // as a null pixmap, so it is never looked up again.
    const QString key = name + QLatin1Char('@') + QString::number(size);
    auto it = cache.find(key);
    if (it != cache.end()) return *it;
    QPixmap pixmap;
    QSvgRenderer renderer(QStringLiteral(":/icons/%1.svg").arg(name));
    if (renderer.isValid()) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // The square is cleared to transparent first, so the parts the SVG does not paint stay
        // see-through.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        painter.end();
        pixmap = QPixmap::fromImage(image);
    }
    cache.insert(key, pixmap);
    return pixmap;
}

QIcon AppIcon(const QString& name) {
    QIcon icon;
    // The icon gets 16 and 32 pixel images, skipping any null ones, so an unknown name yields an
    // empty icon.
    for (int size : {16, 32}) {
        QPixmap p = IconPixmap(name, size);
        if (!p.isNull()) icon.addPixmap(p);
    }
    return icon;
}

TImageList::TImageList(int size, std::initializer_list<const char*> names) : Size_(size) {
    for (const char* name : names)
        Images_.append(*name ? IconPixmap(QString::fromLatin1(name), size) : QPixmap());
}

QIcon TImageList::Icon(int index) const {
    // An index out of range, or one whose slot is null, gives an empty icon.
    if (index < 0 || index >= Count() || Images_[index].isNull()) return {};
    return QIcon(Images_[index]);
}

QPixmap TImageList::Pixmap(int index) const {
    if (index < 0 || index >= Count()) return {};
    return Images_[index];
}

TPublicUiParts::TPublicUiParts()
    : ImgListTree(16, {"type_group", "type", "type_selected"}),
      ImgListFileTree(16, {"dir", "", "file_selected", "file_read", "file_unread"}),
      ImageListTypeTreeMenu(16, {"type_new", "type_rename", "type_remove"}) {}

TPublicUiParts& UiParts() {
    // The parts are created lazily on the data module. Without a module, or when it holds parts of
    // another type, a static standalone set is used.
    if (TPublicModule* module = PublicModule()) {
        if (!module->UiParts) module->UiParts = std::make_unique<TPublicUiParts>();
        if (auto* parts = dynamic_cast<TPublicUiParts*>(module->UiParts.get())) return *parts;
    }
    static TPublicUiParts standAlone;
    return standAlone;
}

namespace {
bool QuestionBox(const QString& text, const QString& caption, QMessageBox::Icon icon) {
    // The box belongs to the active window, and Yes is the default button. Only Yes returns true.
    QMessageBox box(icon, caption, text, QMessageBox::Yes | QMessageBox::No, QApplication::activeWindow());
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

TShellOpenHandler& ShellHandler() {
    static TShellOpenHandler handler = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return handler;
}
}  // namespace

bool ConfirmBox(const QString& text) {
    return QuestionBox(text, QStringLiteral("Confirm"), QMessageBox::Question);
}

bool WarningBox(const QString& text) {
    return QuestionBox(text, QStringLiteral("Information"), QMessageBox::Warning);
}

QUrl ShellUrlOf(const QString& path) {
    // Web addresses pass as they are; everything else is a local path.
    const QUrl url(path);
    // Only http, https and mailto URLs pass through unchanged. Anything else, including a relative
    // path, becomes a file URL of its absolute path under the current directory.
    if (url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https") ||
                          url.scheme() == QLatin1String("mailto")))
        return url;
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
}

void ShellOpen(const QString& path) {
    // openUrl hands the file to its associated application through the
    // desktop (xdg-open); it never executes the file itself.
    if (ShellHandler()) (void)ShellHandler()(ShellUrlOf(path));
}

void ShellOpenUrl(const QUrl& url) {
    if (ShellHandler()) (void)ShellHandler()(url);
}

TShellOpenHandler SetShellOpenHandler(TShellOpenHandler handler) {
    // The previous handler is returned so the caller can restore it. An empty handler makes
    // ShellOpen and ShellOpenUrl do nothing.
    TShellOpenHandler previous = std::move(ShellHandler());
    ShellHandler() = std::move(handler);
    return previous;
}

void SetFormFont(QWidget* form) {
    SetControlsFont(form, DEFAULT_CHARSET, QStringLiteral("Tahoma"), 8);
}

void TMessageBoxReport::ShowError(const std::string& text) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Pinlore"), QString::fromStdString(text),
                    QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

}  // namespace pinlore
