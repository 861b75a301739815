#pragma once

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

class QPainter;

namespace dravello {

// The main window's background colour.
inline constexpr QColor kWindowGrey(240, 240, 240);

// Paints the main window's background over a client area of `client`: the grey fill, the
// dark top band, the banner and maker lines, the promotion line, the drop hint and the logo,
// each at its percentage of the client size. Texts in `fontFace` at 12 and 10 points,
// drawn transparently.
void PaintMainBackground(QPainter& painter, QSize client, const QString& fontFace,
                         const QImage& logo);

// k percent of `length`, truncated.
constexpr int PercentOf(int k, int length) {
    return k * length / 100;
}

}  // namespace dravello
