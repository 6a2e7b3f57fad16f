/*
 * Tests TFormUI, which moves, aligns, sizes and centres a list of controls, and the free form
 * helpers. These cover fonts for direct children, a fixed dialog frame, the conversion of '|' file
 * filters to Qt's form, shortcut text parsing, and ChooseFiles, whose modal dialog a test hook
 * answers.
 */
#include "ui/widgets/FormUI.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include "UiTestSupport.h"

using namespace pinlore;

namespace {
// Makes a child of the given geometry; the parent owns it, so it goes when the form does.
QWidget* Sized(QWidget* parent, int x, int y, int w, int h) {
    auto* c = new QWidget(parent);
    c->setGeometry(x, y, w, h);
    return c;
}
}  // namespace

TEST(FormUI, LaysOutAndAlignsInListOrder) {
    QWidget form;
    QWidget* a = Sized(&form, 0, 0, 61, 25);
    QWidget* b = Sized(&form, 0, 0, 61, 30);
    TFormUI ui;
    ui.AddControls({a, b});
    // Placed in list order: a at 10, and b at 10 + 61 (a's width) + 10 = 81.
    ui.LayoutHorizontal(10, 10);
    EXPECT_EQ(a->x(), 10);
    EXPECT_EQ(b->x(), 81);
    // a at 5, and b at 5 + 25 (a's height) + 4 = 34.
    ui.LayoutVertical(5, 4);
    EXPECT_EQ(a->y(), 5);
    EXPECT_EQ(b->y(), 34);
    // a's right edge lands on 200: 200 - 61 = 139.
    ui.AlignRight(200);
    EXPECT_EQ(a->x(), 139);
    ui.SetWidths(40);
    ui.AlignLeft(7);
    // Only x and width change; b keeps its y of 34 and height of 30.
    EXPECT_EQ(b->geometry(), QRect(7, 34, 40, 30));

    // The null entry is passed over; only b leaves the list.
    ui.RemoveControls({b, nullptr});
    ASSERT_EQ(ui.Controls().size(), 1u);
    ui.CenterVertical();  // fewer than two: nothing moves
    ui.CenterHorizontal();
    EXPECT_EQ(a->pos(), QPoint(7, 5));
}

// The first control is the one the others are centred on; it never moves itself.
TEST(FormUI, CentresOnTheFirstControlWithTruncatingDivision) {
    QWidget form;
    QWidget* label = Sized(&form, 10, 10, 31, 13);
    QWidget* edit = Sized(&form, 50, 0, 100, 21);
    QWidget* button = Sized(&form, 0, 0, 20, 20);
    TFormUI ui;
    ui.AddControls({label, edit, button});
    ui.CenterVertical();
    EXPECT_EQ(edit->y(), 6);    // 10 + 13/2 - 21/2 = 10 + 6 - 10
    EXPECT_EQ(button->y(), 6);  // 10 + 6 - 10
    ui.CenterHorizontal();
    // Label centre 10 + 31/2 = 25, minus half the edit's width 50, gives -25; the result may go
    // negative.
    EXPECT_EQ(edit->x(), -25);  // 10 + 15 - 50
    EXPECT_EQ(label->pos(), QPoint(10, 10));
}

// SetControlsFont sets the font on the form's direct children only; a grandchild inherits it
// through its parent and sets none of its own.
TEST(FormUI, ControlsFontReachesOnlyDirectChildren) {
    QWidget form;
    auto* panel = new QWidget(&form);
    auto* inner = new QLabel(QStringLiteral("inner"), panel);
    auto* edit = new QLineEdit(&form);
    const QFont innerBefore = inner->font();
    SetControlsFont(&form, DEFAULT_CHARSET, QStringLiteral("Tahoma"), 8);
    EXPECT_EQ(panel->font().family(), QStringLiteral("Tahoma"));
    EXPECT_EQ(edit->font().pointSize(), 8);
    // The panel's font is explicit; the inner control keeps its own request.
    EXPECT_FALSE(inner->testAttribute(Qt::WA_SetFont));
    // Every font property the inner label had resolved before is still resolved.
    EXPECT_EQ(inner->font().resolveMask() & innerBefore.resolveMask(), innerBefore.resolveMask());
    QObject plain;
    // A QObject that is not a widget has no font, so nothing is returned.
    EXPECT_FALSE(ControlFont(&plain).has_value());
    EXPECT_TRUE(ControlFont(edit).has_value());
}

// The frame is fixed at the form's current size by making its minimum and maximum equal.
TEST(FormUI, DialogStyleGivesAFixedFrameWithOnlyTheCloseBox) {
    QWidget form;
    form.resize(300, 120);
    SetDialogStyle(&form);
    EXPECT_EQ(form.minimumSize(), QSize(300, 120));
    EXPECT_EQ(form.maximumSize(), QSize(300, 120));
    const Qt::WindowFlags f = form.windowFlags();
    EXPECT_TRUE(f & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(f & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(f & Qt::WindowMaximizeButtonHint);
}

// Each "caption|patterns" pair becomes "caption (patterns)" with ';' turned to spaces, pairs
// joined by ";;"; a caption without parentheses, like "C++", gets its pattern part; empty input
// gives empty output.
TEST(FormUI, DialogFilterBecomesQtFilter) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"Pascal(*.pas;*.dpr)|*.pas;*.dpr", "Pascal (*.pas *.dpr)"},
        {"All(*.c;*.h)|*.c;*.h|C++|*.cpp", "All (*.c *.h);;C++ (*.cpp)"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(DialogFilterToQt(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

// Every entry of ShortCutTexts must parse to at least one sequence, and none of them may be empty.
TEST(FormUI, ShortcutTextsParseAndEnterAnswersBothKeys) {
    for (const char* text : ShortCutTexts) {
        const QList<QKeySequence> keys = TextToShortCuts(QString::fromLatin1(text));
        ASSERT_FALSE(keys.isEmpty()) << text;
        for (const QKeySequence& k : keys) EXPECT_FALSE(k.isEmpty()) << text;
    }
    // ENTER yields two sequences, Return first and then the keypad Enter, so either key fires the
    // action.
    const QList<QKeySequence> enter = TextToShortCuts(QStringLiteral("CTRL+ENTER"));
    ASSERT_EQ(enter.size(), 2);
    EXPECT_EQ(enter[0], QKeySequence(Qt::CTRL | Qt::Key_Return));
    EXPECT_EQ(enter[1], QKeySequence(Qt::CTRL | Qt::Key_Enter));
    EXPECT_EQ(TextToShortCuts(QStringLiteral("CTRL+SHIFT+J")).value(0), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_J));
    EXPECT_EQ(TextToShortCuts(QStringLiteral("F3")).value(0), QKeySequence(Qt::Key_F3));
    // An empty text gives no sequences.
    EXPECT_TRUE(TextToShortCuts(QString()).isEmpty());
}

TEST(FormUI, ChooseFilesGivesFullNamesOrNothingWhenCancelled) {
    test::TempDir dir;
    test::WriteBytes(dir.File("a.pas"), "x");
    test::WriteBytes(dir.File("b.pas"), "y");
    const QString folder = QString::fromStdString(dir.Path().string());

    // The next modal dialog is rejected, and a cancelled choice yields an empty list.
    test::OnNextModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    EXPECT_TRUE(ChooseFiles(folder, QStringLiteral("Pascal(*.pas)|*.pas")).isEmpty());

    test::OnNextModal([](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
        EXPECT_EQ(dialog->nameFilters().value(0), QStringLiteral("Pascal (*.pas)"));
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        // Typing both quoted names into the name field selects both files at once.
        name->setText(QStringLiteral("\"a.pas\" \"b.pas\""));
        test::Shot(dialog, QStringLiteral("choose_files"));
        QMetaObject::invokeMethod(dialog, "accept");
        if (dialog->isVisible()) dialog->reject();  // never leave the test waiting
    });
    const QStringList chosen = ChooseFiles(folder, QStringLiteral("Pascal(*.pas)|*.pas"));
    // The result holds full paths, in the order they were typed.
    EXPECT_EQ(chosen,
              QStringList({QString::fromStdString(dir.File("a.pas")), QString::fromStdString(dir.File("b.pas"))}));
}
