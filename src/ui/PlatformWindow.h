#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace dravello {

// What the main window takes from the platform's window system beyond Qt's own.

// Adds the about entry `text` to the menu of `window`, calling `open` when it is chosen. On
// Windows it is the window's system menu: a separator, then the entry with the command
// 0x0010. Window managers on Linux offer no window menu to extend: the entry stands in the
// window's context menu (an action named "aboutAction").
void AddAboutEntry(QWidget* window, const QString& text, std::function<void()> open);

// On Windows the window also takes names dropped from the shell by the shell's own way
// (WS_EX_ACCEPTFILES, WM_DROPFILES) and hands them to `onDrop`, in drop order, whole and with
// Qt's separators, as Qt's drops give them; Qt's drop
// events cover every other way, and all of Linux.
void AcceptShellDrops(QWidget* window, std::function<void(const QStringList&)> onDrop);

}  // namespace dravello
