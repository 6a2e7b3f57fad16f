#pragma once
// The small message boxes the import and setup windows share: the two input
// checks and the display of the core's texts.
#include <QString>
#include <string>

class QWidget;

namespace pinlore {

// A core text for a window: UTF-8, "\r\n" shown as one line break.
QString UiText(const std::string& text);

// An OK box with an information icon.
void InfoBox(const QString& text, const QString& title = QStringLiteral("Information"), QWidget* parent = nullptr);

// True when the text is empty; shows the message that applies (unless it is
// empty) in a box titled "Information".
bool CheckEmpty(const QString& text, const QString& ifEmpty, const QString& ifNotEmpty);
// True when the folder exists; shows the message that applies (unless it is
// empty) in a box titled "提示".
bool CheckDirectoryExists(const QString& path, const QString& ifExists, const QString& ifMissing);

}  // namespace pinlore
