#pragma once

#include <QString>

namespace dravello {

// The face of the desktop's user-interface font when it has Chinese glyphs; otherwise the
// first sans-serif face that has them (its Simplified Chinese variant where a family has one
// per region), so that mixed Chinese and Latin lines are set in one face rather than pieced
// together from fallbacks of different widths.
QString ChineseUiFontFamily();

// Makes that face the application's default font, at the platform's size. Tooltips, message
// boxes and dialogs are windows of their own and take this font, not the main window's: so
// their Chinese text is set in the same face as the window's, not in whichever face the
// locale's fallback order reaches first for each character.
void UseChineseUiFontEverywhere();

}  // namespace dravello
