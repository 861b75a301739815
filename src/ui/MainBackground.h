#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <vector>

class QPainter;

namespace dravello {

// The main window's background colour.
inline constexpr QColor kWindowGrey(240, 240, 240);

// Paints the main window's background over a client area of `client`: the grey fill, the
// dark top band, the banner and maker lines, the promotion line, the drop hint and the logo,
// each at its percentage of the client size. Texts in `fontFace` at 12 and 10 points,
// drawn transparently, each where PaintedLineRects puts it among the window's `controls`.
void PaintMainBackground(QPainter& painter, QSize client, const QString& fontFace,
                         const QImage& logo, const std::vector<QRect>& controls);

// Where the painted lines go (banner, maker, promotion, drop hint), whole: each at its
// percentage of the client size, unless in `fontFace` it would run there under one of
// `controls` (the window's child widgets, which cover it) or past the right edge; then, at
// the same height, just far enough to the left to end before them.
std::vector<QRect> PaintedLineRects(QSize client, const QString& fontFace,
                                    const std::vector<QRect>& controls);

// k percent of `length`, truncated.
constexpr int PercentOf(int k, int length) {
    return k * length / 100;
}

}  // namespace dravello
