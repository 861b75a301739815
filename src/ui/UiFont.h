#pragma once

#include <QString>
#include <QStringList>

namespace dravello {

// The face of the desktop's user-interface font when it has Chinese glyphs; otherwise the
// first installed face of the platform's own Chinese user-interface faces (Windows:
// Microsoft YaHei UI, ...); otherwise the first sans-serif face that has them (its
// Simplified Chinese variant where a family has one per region), so that mixed Chinese and
// Latin lines are set in one face rather than pieced together from fallbacks of different
// widths.
QString ChineseUiFontFamily();

// The choice above, from what it is made of: the desktop's face `system` (and whether it has
// Chinese glyphs), the installed families with Chinese glyphs `chinese`, and the platform's
// own Chinese interface faces `platformFaces`, in order of preference.
QString PickChineseUiFamily(const QString& system, bool systemHasChinese,
                            const QStringList& chinese, const QStringList& platformFaces);

// The faces that the platform's own Chinese interface uses, best first (none on Linux, whose
// desktops differ: the sans-serif rule finds theirs).
QStringList PlatformChineseUiFaces();

// Makes that face the application's default font, at the platform's size. Tooltips, message
// boxes and dialogs are windows of their own and take this font, not the main window's: so
// their Chinese text is set in the same face as the window's, not in whichever face the
// locale's fallback order reaches first for each character.
void UseChineseUiFontEverywhere();

}  // namespace dravello
