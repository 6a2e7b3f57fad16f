#pragma once
// Helpers for window tests: screenshots and answering modal dialogs; the
// program folder (TProgramHome) comes from support/TestSupport.h.
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QGroupBox>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>

#include "service/uPublicUnit.h"
#include "support/TestSupport.h"

// Readable failures for Qt strings.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace pinlore::test {

// A widget of a window by its object name; the test fails when there is
// none (and the null pointer then stops it where it is used).
template <class T = QWidget>
T* Named(const QObject& window, const char* name) {
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << "no " << name;
    return found;
}

// Saves a picture of the widget to <build>/screenshots/<name>.png.
inline QString Shot(QWidget* widget, const QString& name) {
    QDir().mkpath(QStringLiteral(PINLORE_SHOT_DIR));
    const QString path = QStringLiteral(PINLORE_SHOT_DIR "/%1.png").arg(name);
    widget->grab().save(path);
    return path;
}

// Saves a picture of the window with a dialog that stands over it (a modal
// question, say) drawn where it shows, to <build>/screenshots/<name>.png. A
// dialog placed off the window is drawn in its middle.
inline QString ShotWithDialog(QWidget* window, QWidget* dialog, const QString& name) {
    QDir().mkpath(QStringLiteral(PINLORE_SHOT_DIR));
    const QString path = QStringLiteral(PINLORE_SHOT_DIR "/%1.png").arg(name);
    QPixmap picture = window->grab();
    const QPixmap over = dialog->window()->grab();
    QPoint at = dialog->window()->mapToGlobal(QPoint(0, 0)) - window->mapToGlobal(QPoint(0, 0));
    if (!picture.rect().contains(QRect(at, over.size())))
        at = picture.rect().center() - QPoint(over.width() / 2, over.height() / 2);
    QPainter painter(&picture);
    painter.drawPixmap(at, over);
    painter.setPen(Qt::darkGray);
    painter.drawRect(QRect(at, over.size()).adjusted(0, 0, -1, -1));
    painter.end();
    picture.save(path);
    return path;
}

// Keys as a user types them: each one goes to the control that has the focus
// when it is pressed (none when no control has it).
inline void PressToFocus(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    if (QWidget* focus = QApplication::focusWidget()) QTest::keyClick(focus, key, modifiers);
}
inline void TypeToFocus(const QString& text) {
    for (QChar ch : text)
        if (QWidget* focus = QApplication::focusWidget()) QTest::keyClick(focus, ch.toLatin1());
}

// Runs `act` on the next modal dialog as soon as it shows (polled every 20 ms,
// up to 5 s). Arm it before the call that opens the dialog.
inline void OnNextModal(std::function<void(QWidget*)> act) {
    auto* timer = new QTimer(qApp);  // an answer never used goes with the application
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, act]() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal || ++*tries > 250) {
            timer->stop();
            timer->deleteLater();
            if (modal) act(modal);
        }
    });
    timer->start(20);
}

// Presses a standard button of the next message box, after keeping what it
// showed.
struct TSeenBox {
    QString Title, Text, Details;  // Details: the informative text
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons Buttons;
    QMessageBox::StandardButton Default = QMessageBox::NoButton;  // what Enter presses
    bool Shown = false;
};
inline std::shared_ptr<TSeenBox> AnswerNextBox(QMessageBox::StandardButton button, const QString& shot = {}) {
    auto seen = std::make_shared<TSeenBox>();
    OnNextModal([seen, button, shot](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box) return;
        seen->Shown = true;
        seen->Title = box->windowTitle();
        seen->Text = box->text();
        seen->Details = box->informativeText();
        seen->Icon = box->icon();
        seen->Buttons = box->standardButtons();
        seen->Default = box->standardButton(box->defaultButton());
        if (!shot.isEmpty()) Shot(box, shot);
        if (QAbstractButton* b = box->button(button))
            b->click();
        else
            box->reject();
    });
    return seen;
}

// Every control laid on the page (directly or in a group box) shows whole:
// inside its parent, at least as tall as it needs for its width (a wrapped
// text for all its lines), and over none of its neighbours.
inline void ExpectControlsFit(QWidget* page, const QString& name) {
    QList<QWidget*> controls;
    for (QWidget* w : page->findChildren<QWidget*>()) {
        QWidget* parent = w->parentWidget();
        const bool laid = parent == page || (qobject_cast<QGroupBox*>(parent) && parent->parentWidget() == page);
        if (laid && w->isVisible() && !w->isWindow()) controls << w;
    }
    ASSERT_FALSE(controls.isEmpty()) << name.toStdString();
    for (QWidget* w : controls) {
        const std::string what = name.toStdString() + ": " + w->metaObject()->className() + " " +
                                 w->objectName().toStdString() + " \"" +
                                 w->property("text").toString().left(30).toStdString() + "\"";
        EXPECT_TRUE(w->parentWidget()->rect().contains(w->geometry())) << what << " leaves its parent";
        const int needed = w->hasHeightForWidth() ? w->heightForWidth(w->width()) : w->minimumSizeHint().height();
        EXPECT_GE(w->height(), needed) << what << " is cut";
        EXPECT_GE(w->width(), std::min(w->minimumSizeHint().width(), w->sizeHint().width())) << what << " is cut";
        for (QWidget* other : controls) {
            if (other == w || other->parentWidget() != w->parentWidget()) continue;
            EXPECT_FALSE(w->geometry().intersects(other->geometry()))
                << what << " overlaps " << other->metaObject()->className() << " " << other->objectName().toStdString();
        }
    }
}

}  // namespace pinlore::test
