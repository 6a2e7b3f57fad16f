/*
 * Supplies the program's pictures from SVG files compiled in as Qt resources, drawn at the size
 * and pixel ratio they are shown at, and cached by name. It also provides the image lists and
 * per-module UI parts that windows share, Yes/No question boxes whose default answer is No, and
 * opening of files and web addresses through a handler that callers can swap out. Each icon
 * function first calls InitUiResources, so the resources are registered before any file under
 * ":/icons" is read. Caches are static and only ever grow.
 */
#include "ui/widgets/PublicUi.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QIconEngine>
#include <QMessageBox>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>

// The icons are compiled into the UI library; a static library has to
// register them by hand.
static void InitPinloreResources() { Q_INIT_RESOURCE(pinlore); }

namespace pinlore {

void InitUiResources() {
    // A function-local static is initialised once, so the registration runs a single time however
    // often this is called.
    static const bool done = (InitPinloreResources(), true);
    (void)done;
}

namespace {

QString IconFile(const QString& name) { return QStringLiteral(":/icons/%1.svg").arg(name); }

// The picture drawn at width x height device pixels; null for an unknown name.
QImage RenderIcon(const QString& file, QSize pixels) {
    QSvgRenderer renderer(file);
    // An unknown or broken file, or an empty size, gives a null image, and callers pass that along
    // as a null pixmap.
    if (!renderer.isValid() || pixels.isEmpty()) return {};
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // The image starts transparent, so parts the picture does not paint stay see-through. The SVG
    // is drawn over the whole image.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.end();
    return image;
}

// An icon drawn from its SVG at whatever size and pixel ratio it is shown,
// so that it stays sharp on a scaled screen; disabled icons are greyed by the
// style as usual.
class TSvgIconEngine : public QIconEngine {
public:
    explicit TSvgIconEngine(QString file) : File_(std::move(file)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        // The rect is in logical pixels. Example: a 16x16 rect at ratio 1.5 asks for a 24x24
        // pixmap marked 1.5, which then fills the rect without scaling.
        painter->drawPixmap(rect, scaledPixmap((QSizeF(rect.size()) * ratio).toSize(), mode, state, ratio));
    }
    // size: in device pixels, in both.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }
    QPixmap scaledPixmap(const QSize& pixels, QIcon::Mode mode, QIcon::State, qreal scale) override {
        // The key includes the file, pixel size and mode but not the state, so on and off share
        // one picture.
        const QString key = QStringLiteral("%1@%2x%3/%4").arg(File_).arg(pixels.width()).arg(pixels.height()).arg(mode);
        auto it = Cache_.find(key);
        if (it == Cache_.end()) {
            QPixmap pixmap = QPixmap::fromImage(RenderIcon(File_, pixels));
            // Modes other than Normal, such as Disabled, are made from the normal picture by the
            // application's style, which needs a running application.
            if (mode != QIcon::Normal && !pixmap.isNull() && qApp) {
                QStyleOption option;
                option.palette = QGuiApplication::palette();
                pixmap = QApplication::style()->generatedIconPixmap(mode, pixmap, &option);
            }
            it = Cache_.insert(key, pixmap);
        }
        QPixmap result = *it;
        // Each size and mode is rendered only once; every later request is served from the cache,
        // with the caller's ratio set on the pixmap it gets back.
        result.setDevicePixelRatio(scale);
        return result;
    }
    // An SVG can be drawn at any size, so the requested size is always the actual one.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {QSize(16, 16), QSize(32, 32)}; }
    // A null icon never gets this engine: AppIcon builds one only for a file the renderer can
    // read.
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("pinlore_svg"); }
    // The copy starts with an empty cache and draws again on first use.
    QIconEngine* clone() const override { return new TSvgIconEngine(File_); }

private:
    QString File_;
    QHash<QString, QPixmap> Cache_;
};

}  // namespace

QPixmap IconPixmap(const QString& name, int size, qreal ratio) {
    InitUiResources();
    // A ratio of zero or less means the application's ratio, or 1 when there is no application.
    if (ratio <= 0) ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    static QHash<QString, QPixmap> cache;
    const QString key = name + QLatin1Char('@') + QString::number(size) + QLatin1Char('x') + QString::number(ratio);
    auto it = cache.find(key);
    if (it != cache.end()) return *it;
    // Example: "dir" at size 16 and ratio 2 is drawn at 32x32 pixels and marked ratio 2, so
    // layouts treat it as 16x16.
    QPixmap pixmap = QPixmap::fromImage(RenderIcon(IconFile(name), (QSizeF(size, size) * ratio).toSize()));
    if (!pixmap.isNull()) pixmap.setDevicePixelRatio(ratio);
    // A failed render is cached as a null pixmap too, so an unknown name is not tried again.
    cache.insert(key, pixmap);
    return pixmap;
}

QIcon AppIcon(const QString& name) {
    InitUiResources();
    static QHash<QString, QIcon> cache;
    auto it = cache.find(name);
    if (it != cache.end()) return *it;
    const QString file = IconFile(name);
    // An unknown name gives, and caches, a null QIcon.
    const QIcon icon = QSvgRenderer(file).isValid() ? QIcon(new TSvgIconEngine(file)) : QIcon();
    cache.insert(name, icon);
    return icon;
}

QIcon ProgramIcon() { return AppIcon(QStringLiteral("marker")); }

TImageList::TImageList(int size, std::initializer_list<const char*> names) : Size_(size) {
    for (const char* name : names) Names_.append(QString::fromLatin1(name));
}

QIcon TImageList::Icon(int index) const {
    // An empty name leaves its index without a picture: index 1 of ImgListFileTree is such a gap.
    if (index < 0 || index >= Count() || Names_[index].isEmpty()) return {};
    return AppIcon(Names_[index]);
}

QPixmap TImageList::Pixmap(int index) const {
    if (index < 0 || index >= Count() || Names_[index].isEmpty()) return {};
    return IconPixmap(Names_[index], Size_);
}

TPublicUiParts::TPublicUiParts()
    : ImgListTree(16, {"type_group", "type", "type_selected"}),
      ImgListFileTree(16, {"dir", "", "file_selected", "file_read", "file_unread"}),
      ImageListTypeTreeMenu(16, {"type_new", "type_rename", "type_remove"}) {}

TPublicUiParts& UiParts() {
    // When a module is present, its parts are made on first use and stay with the module. Without
    // a module, one shared object serves the whole process.
    if (TPublicModule* module = PublicModule()) {
        if (!module->UiParts) module->UiParts = std::make_unique<TPublicUiParts>();
        if (auto* parts = dynamic_cast<TPublicUiParts*>(module->UiParts.get())) return *parts;
    }
    static TPublicUiParts standAlone;
    return standAlone;
}

namespace {
bool QuestionBox(const QString& text, const QString& caption, QMessageBox::Icon icon) {
    // Enter or a hasty click on the default answers No: these questions go
    // before something is removed or redone at length.
    QMessageBox box(icon, caption, text, QMessageBox::Yes | QMessageBox::No, QApplication::activeWindow());
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

TShellOpenHandler& ShellHandler() {
    // By default a URL goes to QDesktopServices. SetShellOpenHandler can replace the handler; an
    // empty handler makes the open calls do nothing.
    static TShellOpenHandler handler = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return handler;
}
}  // namespace

bool ConfirmBox(const QString& text) { return QuestionBox(text, QStringLiteral("Confirm"), QMessageBox::Question); }

bool WarningBox(const QString& text) { return QuestionBox(text, QStringLiteral("Information"), QMessageBox::Warning); }

QUrl ShellUrlOf(const QString& path) {
    // Web addresses pass as they are; everything else is a local path.
    const QUrl url(path);
    // Only http, https and mailto addresses pass unchanged.
    if (url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https") ||
                          url.scheme() == QLatin1String("mailto")))
        return url;
    // A relative path is made absolute against the current directory and turned into a file URL.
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
    // The old handler is returned so that a caller can put it back later.
    TShellOpenHandler previous = std::move(ShellHandler());
    ShellHandler() = std::move(handler);
    return previous;
}

// The charset argument has no Qt counterpart and changes nothing; only the family and the 8-point
// size apply.
void SetFormFont(QWidget* form) { SetControlsFont(form, DEFAULT_CHARSET, QStringLiteral("Tahoma"), 8); }

void TMessageBoxReport::ShowError(const std::string& text) {
    // The box is modal under the active window. The text is converted from UTF-8.
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Pinlore"), QString::fromStdString(text), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

}  // namespace pinlore
