#include "ui/MainBackground.h"

#include <QFont>
#include <QPainter>

#include "ui/UiTexts.h"

namespace dravello {

namespace {

constexpr QColor kBandColour(25, 25, 112);
constexpr QColor kBandTextColour(255, 255, 255);
constexpr QColor kHintColour(150, 0, 0);
constexpr int kLargePoints = 12;
constexpr int kSmallPoints = 10;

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

// Draws `text` with its top-left corner at `topLeft`, on one line.
void DrawTextAt(QPainter& painter, QPoint topLeft, const QString& text) {
    painter.drawText(QRect(topLeft, QSize(10000, 1000)), Qt::AlignLeft | Qt::AlignTop, text);
}

}  // namespace

void PaintMainBackground(QPainter& painter, QSize client, const QString& fontFace,
                         const QImage& logo) {
    const int w = client.width();
    const int h = client.height();
    painter.fillRect(QRect(0, 0, w, h), kWindowGrey);
    painter.fillRect(QRect(0, 0, w, PercentOf(16, h)), kBandColour);

    painter.setBackgroundMode(Qt::TransparentMode);
    const UiTexts& texts = TheUiTexts();
    for (const PaintedLine& line : kLines) {
        painter.setFont(QFont(fontFace, line.large ? kLargePoints : kSmallPoints));
        painter.setPen(line.large ? kBandTextColour : kHintColour);
        DrawTextAt(painter, QPoint(PercentOf(line.xPercent, w), PercentOf(line.yPercent, h)),
                   texts.*line.text);
    }
    painter.drawImage(QPoint(PercentOf(80, w), PercentOf(1, h)), logo);
}

}  // namespace dravello
