#pragma once
// Answers a series of modal windows in order: each new modal window gets the
// next action of the queue. Keeps what each one showed.
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <deque>
#include <functional>

namespace pinlore::test {

class TModalQueue {
public:
    using TAction = std::function<void(QWidget*)>;
    TModalQueue() {
        QObject::connect(&Timer_, &QTimer::timeout, [this] { Poll(); });
        Timer_.start(15);
    }
    TModalQueue& Then(TAction action) {
        Actions_.push_back(std::move(action));
        return *this;
    }
    // Clicks the child button of that object name (a dialog of ours).
    TModalQueue& Click(const char* buttonName) {
        return Then([name = QString::fromLatin1(buttonName)](QWidget* w) {
            if (auto* b = w->findChild<QAbstractButton*>(name)) b->click();
        });
    }
    // Presses a standard button of a message box.
    TModalQueue& Press(QMessageBox::StandardButton button) {
        return Then([button](QWidget* w) {
            if (auto* box = qobject_cast<QMessageBox*>(w))
                if (QAbstractButton* b = box->button(button)) b->click();
        });
    }
    int Seen = 0;
    QStringList Texts;  // message box texts or window titles, in order
    bool Done() const { return Actions_.empty(); }

private:
    void Poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == Last_) return;
        Last_ = modal;
        ++Seen;
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            Texts << box->text();
        else
            Texts << modal->windowTitle();
        if (Actions_.empty()) return;
        TAction act = std::move(Actions_.front());
        Actions_.pop_front();
        // Outside the timer's handler: the action may open a modal window of
        // its own, which this timer must be able to answer.
        QPointer<QWidget> target = modal;
        QTimer::singleShot(0, [act = std::move(act), target] {
            if (target) act(target);
        });
    }
    QTimer Timer_;
    std::deque<TAction> Actions_;
    QPointer<QWidget> Last_;
};

}  // namespace pinlore::test
