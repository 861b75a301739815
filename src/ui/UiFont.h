#pragma once

#include <QString>

namespace dravello {

// The face of the desktop's user-interface font when it has Chinese glyphs; otherwise the
// first sans-serif face that has them, so that mixed Chinese and Latin lines are set in
// one face rather than pieced together from fallbacks of different widths.
QString ChineseUiFontFamily();

}  // namespace dravello
