#pragma once
// Small pieces the windows share: the layout object that lines up a window's
// controls at creation, the dialog style and default font, the open-file
// dialog, and the texts of the main window's shortcuts.
#include <QFont>
#include <QKeySequence>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

class QWidget;
class QObject;

namespace pinlore {

// An ordered list of controls (not owned) and operations on all of them, in
// list order. Positions and sizes are pixels of the parent's client area.
class TFormUI {
public:
    TFormUI() = default;
    ~TFormUI() { ClearControls(); }
    TFormUI(const TFormUI&) = delete;
    TFormUI& operator=(const TFormUI&) = delete;

    void AddControls(std::initializer_list<QWidget*> controls);
    void ClearControls() { Controls_.clear(); }
    // Takes the array from its last element to its first.
    void RemoveControls(std::initializer_list<QWidget*> controls);
    const std::vector<QWidget*>& Controls() const { return Controls_; }

    void LayoutHorizontal(int start, int gap);
    void LayoutVertical(int start, int gap);
    void AlignLeft(int x);
    void AlignRight(int x);
    void SetWidths(int w);
    void CenterHorizontal();
    void CenterVertical();

private:
    std::vector<QWidget*> Controls_;
};

// Return and Enter pressed in the control run action instead of reaching the
// control or its dialog's default button.
void OnEnterKey(QWidget* control, std::function<void()> action);

// Fixed-size dialog frame with only the close box, centred on the main window.
void SetDialogStyle(QWidget* form);
// A dialog frame the user can resize, no smaller than what its layout needs
// and at least its present size at first, centred on the main window.
void SetResizableDialogStyle(QWidget* form);
// The control's font when it has one (every widget does); none otherwise.
std::optional<QFont> ControlFont(QObject* control);
// Sets the font of every control placed directly on the form, in the form's
// control order; controls inside panels keep theirs. The character set has
// no counterpart in Qt and is accepted only for the callers' sake.
void SetControlsFont(QWidget* form, int charset, const QString& fontName, int pointSize);
inline constexpr int DEFAULT_CHARSET = 1;

// The open-file dialog, several files selectable; the full names chosen, in
// the dialog's order, or an empty list when cancelled. The filter is the
// "Name(*.a;*.b)|*.a;*.b" form; DialogFilterToQt turns it into Qt's.
QStringList ChooseFiles(const QString& initialFolder, const QString& filter);
QString DialogFilterToQt(const QString& filter);

// The main window's shortcut texts.
inline constexpr std::array<const char*, 21> ShortCutTexts = {
    "CTRL+L",       "CTRL+O",       "CTRL+Z", "CTRL+Y", "CTRL+X", "CTRL+V", "CTRL+A",
    "CTRL+ENTER",   "CTRL+SHIFT+C", "CTRL+B", "CTRL+F", "F3",     "CTRL+J", "CTRL+SHIFT+J",
    "CTRL+SHIFT+F", "CTRL+D",       "CTRL+M", "CTRL+E", "CTRL+C", "CTRL+R", "F4"};

// The key combinations a shortcut text stands for. "ENTER" answers both the
// Return key and the keypad's Enter, so "CTRL+ENTER" gives two combinations.
// An empty text gives none.
QList<QKeySequence> TextToShortCuts(const QString& text);

}  // namespace pinlore
