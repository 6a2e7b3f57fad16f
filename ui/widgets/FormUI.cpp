/*
 * Helpers for placing and styling form widgets. TFormUI keeps an ordered list of controls, filled
 * by AddControls and trimmed by RemoveControls, and each layout or alignment call moves or resizes
 * every listed control in that order. The free functions set dialog window flags and centre a
 * dialog on the main window or the screen, and set the font of a form's direct children. They also
 * run an action on Enter, convert '|'-separated file filters to Qt's form for a file dialog, and
 * turn shortcut texts into key sequences.
 */
#include "ui/widgets/FormUI.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLayout>
#include <QMainWindow>
#include <QRegularExpression>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace pinlore {

void TFormUI::AddControls(std::initializer_list<QWidget*> controls) {
    for (QWidget* c : controls) Controls_.push_back(c);
}

void TFormUI::RemoveControls(std::initializer_list<QWidget*> controls) {
    // For each control given, starting with the last, the first matching entry is removed; a
    // control not in the list is ignored.
    for (auto it = std::rbegin(controls); it != std::rend(controls); ++it) {
        auto found = std::find(Controls_.begin(), Controls_.end(), *it);
        if (found != Controls_.end()) Controls_.erase(found);
    }
}

// Controls are placed left to right in list order and keep their y. For example, start 8, gap 4
// and widths 75 and 75 put them at x 8 and x 87.
void TFormUI::LayoutHorizontal(int start, int gap) {
    int x = start;
    for (QWidget* c : Controls_) {
        c->move(x, c->y());
        x += c->width() + gap;
    }
}

void TFormUI::LayoutVertical(int start, int gap) {
    int y = start;
    for (QWidget* c : Controls_) {
        c->move(c->x(), y);
        y += c->height() + gap;
    }
}

void TFormUI::AlignLeft(int x) {
    for (QWidget* c : Controls_) c->move(x, c->y());
}

void TFormUI::AlignRight(int x) {
    for (QWidget* c : Controls_) c->move(x - c->width(), c->y());
}

void TFormUI::SetWidths(int w) {
    for (QWidget* c : Controls_) c->resize(w, c->height());
}

// Centres every other control on the first one's horizontal centre. For example, with the first at
// x 10 and width 100, a 40-wide control moves to 10+50-20 = 40. Fewer than two controls move
// nothing.
void TFormUI::CenterHorizontal() {
    if (Controls_.size() < 2) return;
    const QWidget* first = Controls_.front();
    for (std::size_t i = 1; i < Controls_.size(); ++i) {
        QWidget* c = Controls_[i];
        c->move(first->x() + first->width() / 2 - c->width() / 2, c->y());
    }
}

void TFormUI::CenterVertical() {
    if (Controls_.size() < 2) return;
    const QWidget* first = Controls_.front();
    for (std::size_t i = 1; i < Controls_.size(); ++i) {
        QWidget* c = Controls_[i];
        c->move(c->x(), first->y() + first->height() / 2 - c->height() / 2);
    }
}

namespace {
// A form with a parent goes by its parent's window. A form without one goes by the first visible
// main window among the top-level widgets, other than the form itself.
QWidget* MainWindowOf(QWidget* form) {
    if (form->parentWidget()) return form->parentWidget()->window();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != form && qobject_cast<QMainWindow*>(w) && w->isVisible()) return w;
    return nullptr;
}
}  // namespace

namespace {

// Runs an action for Return and Enter pressed in the control it watches.
class TEnterKeyFilter : public QObject {
public:
    // The filter is parented to the control, so it is deleted along with it.
    TEnterKeyFilter(QWidget* control, std::function<void()> action) : QObject(control), Action_(std::move(action)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                Action_();
                // The key press is consumed, so the control itself never receives Return or Enter.
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> Action_;
};

}  // namespace

void OnEnterKey(QWidget* control, std::function<void()> action) {
    control->installEventFilter(new TEnterKeyFilter(control, std::move(action)));
}

namespace {
void CentreOnMainWindow(QWidget* form) {
    QRect area;
    if (QWidget* main = MainWindowOf(form))
        area = main->frameGeometry();
    else if (QScreen* screen = QApplication::primaryScreen())
        area = screen->availableGeometry();
    // With neither a main window nor a screen the area stays invalid, and the form is not moved.
    if (area.isValid()) form->move(area.center() - QPoint(form->width() / 2, form->height() / 2));
}
}  // namespace

void SetDialogStyle(QWidget* form) {
    form->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // The size is fixed before centring because centring uses the form's width and height.
    form->setFixedSize(form->size());
    CentreOnMainWindow(form);
}

void SetResizableDialogStyle(QWidget* form) {
    form->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    // The least size is the larger of the widget's minimum hint and the layout's total minimum,
    // taken after activating the layout. The form then grows to at least that and to its size
    // hint, but never shrinks.
    QSize least = form->minimumSizeHint();
    if (QLayout* layout = form->layout()) {
        layout->activate();
        least = least.expandedTo(layout->totalMinimumSize());
    }
    form->setMinimumSize(least);
    form->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    form->resize(form->size().expandedTo(least).expandedTo(form->sizeHint()));
    CentreOnMainWindow(form);
}

std::optional<QFont> ControlFont(QObject* control) {
    if (auto* w = qobject_cast<QWidget*>(control)) return w->font();
    return std::nullopt;
}

// Only direct child widgets that are not windows are changed; the charset argument is not used.
void SetControlsFont(QWidget* form, int /*charset*/, const QString& fontName, int pointSize) {
    for (QObject* child : form->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w || w->isWindow()) continue;
        std::optional<QFont> font = ControlFont(w);
        if (!font) continue;
        font->setFamily(fontName);
        font->setPointSize(pointSize);
        w->setFont(*font);
    }
}

// Example: 'Text files (*.txt)|*.txt;*.log|All|*' gives 'Text files (*.txt *.log);;All (*)'. A
// trailing name with no patterns is dropped, and a text with no name/pattern pair is passed on as
// it is.
QString DialogFilterToQt(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString name = parts[i];
        const int paren = name.indexOf(u'(');
        if (paren >= 0) name = name.left(paren);
        name = name.trimmed();
        QStringList patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts);
        for (QString& p : patterns) p = p.trimmed();
        out << QStringLiteral("%1 (%2)").arg(name, patterns.join(u' '));
    }
    if (out.isEmpty() && !filter.isEmpty()) out << filter;
    return out.join(QStringLiteral(";;"));
}

QStringList ChooseFiles(const QString& initialFolder, const QString& filter) {
    QFileDialog dialog(QApplication::activeWindow(), QString(), initialFolder, DialogFilterToQt(filter));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Under the offscreen platform, Qt's own dialog is used instead of the native one.
    if (QApplication::platformName() == QLatin1String("offscreen")) dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles();
}

// Example: 'Ctrl+Enter' gives both Ctrl+Return and Ctrl+Enter, so both the main Return key and the
// keypad Enter key trigger it. ENTER is matched at the end regardless of case, and a blank text
// gives no shortcut.
QList<QKeySequence> TextToShortCuts(const QString& text) {
    if (text.trimmed().isEmpty()) return {};
    QString normal = text;
    static const QRegularExpression enter(QStringLiteral("\\bENTER$"), QRegularExpression::CaseInsensitiveOption);
    if (enter.match(normal).hasMatch()) {
        QString onReturn = normal;
        onReturn.replace(enter, QStringLiteral("Return"));
        QString onEnter = normal;
        onEnter.replace(enter, QStringLiteral("Enter"));
        return {QKeySequence::fromString(onReturn), QKeySequence::fromString(onEnter)};
    }
    return {QKeySequence::fromString(normal)};
}

}  // namespace pinlore
