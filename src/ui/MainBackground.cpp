#include "ui/MainBackground.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include "ui/UiTexts.h"

namespace dravello {

namespace {

constexpr QColor kBandColour(25, 25, 112);
constexpr QColor kBandTextColour(255, 255, 255);
constexpr QColor kHintColour(150, 0, 0);
constexpr int kLargePoints = 12;
constexpr int kSmallPoints = 10;
// Room kept between a line moved to the left and what it ends before.
constexpr int kLineGap = 4;

struct PaintedLine {
    QString UiTexts::*text;
    int xPercent;
    int yPercent;
    bool large;  // 12 points in white on the band, else 10 points in dark red
};

constexpr PaintedLine kLines[] = {
    {&UiTexts::bannerText, 5, 6, true},
    {&UiTexts::makerName, 80, 12, true},
    {&UiTexts::promoText, 47, 96, false},
    {&UiTexts::dropHint, 2, 16, false},
};

QFont FontOf(const PaintedLine& line, const QString& fontFace) {
    return QFont(fontFace, line.large ? kLargePoints : kSmallPoints);
}

// Draws `text` with its top-left corner at `topLeft`, on one line.
void DrawTextAt(QPainter& painter, QPoint topLeft, const QString& text) {
    painter.drawText(QRect(topLeft, QSize(10000, 1000)), Qt::AlignLeft | Qt::AlignTop, text);
}

}  // namespace

std::vector<QRect> PaintedLineRects(QSize client, const QString& fontFace,
                                    const std::vector<QRect>& controls) {
    const UiTexts& texts = TheUiTexts();
    std::vector<QRect> rects;
    for (const PaintedLine& line : kLines) {
        const QFontMetrics metrics(FontOf(line, fontFace));
        QRect rect(PercentOf(line.xPercent, client.width()),
                   PercentOf(line.yPercent, client.height()),
                   metrics.horizontalAdvance(texts.*line.text), metrics.height());
        // The nearest control at the line's height that starts right of the line's start.
        int end = client.width();
        for (const QRect& control : controls)
            if (control.top() <= rect.bottom() && control.bottom() >= rect.top() &&
                control.left() > rect.left())
                end = qMin(end, control.left() - kLineGap);
        if (rect.right() >= end) rect.moveRight(qMax(end - 1, rect.width() - 1));
        rects.push_back(rect);
    }
    return rects;
}

void PaintMainBackground(QPainter& painter, QSize client, const QString& fontFace,
                         const QImage& logo, const std::vector<QRect>& controls) {
    const int w = client.width();
    const int h = client.height();
    painter.fillRect(QRect(0, 0, w, h), kWindowGrey);
    painter.fillRect(QRect(0, 0, w, PercentOf(16, h)), kBandColour);

    painter.setBackgroundMode(Qt::TransparentMode);
    const UiTexts& texts = TheUiTexts();
    const std::vector<QRect> places = PaintedLineRects(client, fontFace, controls);
    for (std::size_t i = 0; i < std::size(kLines); ++i) {
        const PaintedLine& line = kLines[i];
        painter.setFont(FontOf(line, fontFace));
        painter.setPen(line.large ? kBandTextColour : kHintColour);
        DrawTextAt(painter, places[i].topLeft(), texts.*line.text);
    }
    painter.drawImage(QPoint(PercentOf(80, w), PercentOf(1, h)), logo);
}

}  // namespace dravello
