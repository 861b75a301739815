#pragma once

#include <QRect>

namespace dravello {

// The window layouts are given in dialog units of the program's 9-point dialog font:
// 1 unit is 1.5 pixels across and 600/395 pixels down (so 427 x 395 units make a
// 640 x 600 client area). Pixels are truncated toward zero.
constexpr int DialogUnitsToPixelsX(int units) {
    return units * 3 / 2;
}
constexpr int DialogUnitsToPixelsY(int units) {
    return units * 600 / 395;
}

inline QRect DialogUnitsToPixels(int x, int y, int width, int height) {
    return QRect(DialogUnitsToPixelsX(x), DialogUnitsToPixelsY(y), DialogUnitsToPixelsX(width),
                 DialogUnitsToPixelsY(height));
}

}  // namespace dravello
