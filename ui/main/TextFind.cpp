/*
 * Searches and replaces forward in an editor's bytes without copying them. FindNext encodes the
 * text as UTF-8 and runs FindTextFrom over a view of Scintilla's contiguous buffer, starting at
 * the selection end. It then selects the hit and scrolls to it. ReplaceNext relies on that
 * selection: once the user confirms, the selected match is replaced as a single undo step.
 */
#include "ui/main/TextFind.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <string>

#include "ui/dialogs/ReplaceTextFrm.h"
#include "ui/main/SynEditor.h"

namespace pinlore {

namespace {
// Lowers only ASCII A to Z; every other byte, including each byte of a multibyte UTF-8 letter, is
// compared exactly.
inline char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// SCI_GETCHARACTERPOINTER gives the whole text as one contiguous block. The view is valid only
// until the text changes.
std::string_view EditorText(TSynEditor* editor) {
    const long length = editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    if (length <= 0) return {};
    const char* data = reinterpret_cast<const char*>(editor->SendScintilla(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
    return {data, static_cast<std::size_t>(length)};
}
}  // namespace

std::size_t FindTextFrom(std::string_view text, std::string_view what, std::size_t start) {
    // The bound is checked as what.size() > text.size() - start so nothing underflows. With a
    // 10-byte text, start 8 and a 3-byte what, 3 > 2 gives npos.
    if (what.empty() || start > text.size() || what.size() > text.size() - start) return std::string_view::npos;
    const char first = Lower(what[0]);
    // The last offset a match can begin at: for a 10-byte text and a 3-byte what, the last offset
    // is 7.
    const std::size_t last = text.size() - what.size();
    for (std::size_t p = start; p <= last; ++p) {
        // The first byte is checked before the inner loop, so most offsets are rejected at once.
        if (Lower(text[p]) != first) continue;
        std::size_t i = 1;
        while (i < what.size() && Lower(text[p + i]) == Lower(what[i])) ++i;
        if (i == what.size()) return p;
    }
    return std::string_view::npos;
}

void Find(TSynEditor* editor, QString& text) {
    bool ok = false;
    const QString answer =
        QInputDialog::getText(QApplication::activeWindow(), QStringLiteral("Find Text"),
                              QStringLiteral("Please input a string:"), QLineEdit::Normal, text, &ok);
    // Cancel keeps the previous text, and an empty result returns without changing it.
    const QString result = ok ? answer : text;
    if (result.isEmpty()) return;
    text = result;
    FindNext(editor, text);
}

bool FindNext(TSynEditor* editor, const QString& text) {
    if (text.isEmpty() || !editor) return false;
    const QByteArray what = text.toUtf8();
    // Starting at the selection end means a repeated FindNext moves past the match it last
    // selected instead of finding it again.
    const long start = editor->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND);
    const std::size_t p = FindTextFrom(EditorText(editor), std::string_view(what.constData(), what.size()),
                                       static_cast<std::size_t>(start));
    if (p == std::string_view::npos) {
        QMessageBox::information(QApplication::activeWindow(), QStringLiteral("Pinlore"),
                                 QStringLiteral("Search string '%1' not found. ").arg(text));
        return false;
    }
    editor->SendScintilla(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(p),
                          static_cast<long>(p + what.size()));
    editor->SendScintilla(QsciScintillaBase::SCI_SCROLLCARET);
    return true;
}

bool Replace(TSynEditor* editor, QString& from, QString& to) {
    if (!editor) return false;
    if (!AskReplaceTexts(QStringLiteral("replace"), from, to)) return false;
    return ReplaceNext(editor, from, to);
}

bool ReplaceNext(TSynEditor* editor, const QString& from, const QString& to) {
    // FindNext leaves the match selected, and SCI_REPLACESEL below replaces exactly that
    // selection.
    if (!editor || !FindNext(editor, from)) return false;
    QMessageBox box(QMessageBox::Question, QStringLiteral("Information"),
                    QStringLiteral("Replace this occurrence of '") + from + QLatin1Char('\''),
                    QMessageBox::Yes | QMessageBox::No, QApplication::activeWindow());
    // No is the default, so pressing Enter does not replace.
    box.setDefaultButton(QMessageBox::No);
    if (box.exec() != QMessageBox::Yes) return false;
    const QByteArray bytes = to.toUtf8();
    editor->SendScintilla(QsciScintillaBase::SCI_BEGINUNDOACTION);
    editor->SendScintilla(QsciScintillaBase::SCI_REPLACESEL, 0UL, bytes.constData());
    editor->SendScintilla(QsciScintillaBase::SCI_ENDUNDOACTION);
    return true;
}

}  // namespace pinlore
