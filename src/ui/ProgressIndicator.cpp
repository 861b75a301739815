#include "ui/ProgressIndicator.h"

#include <QPainter>

#include "ui/MainBackground.h"
#include "ui/UiTexts.h"

namespace dravello {

namespace {

constexpr QColor kBlack(0, 0, 0);
constexpr QColor kMagenta(255, 0, 255);
constexpr int kSquareLefts[] = {5, 30, 55};
constexpr int kSquareTop = 10;
constexpr int kSquareSize = 20;
constexpr QPoint kTextOffset(80, 10);
constexpr QSize kAreaSize(160, 45);

}  // namespace

void ProgressIndicator::tick() {
    ++m_phase;
    m_blackSquare = m_phase - 1;
    if (m_phase == 3) m_phase = 0;
}

QPoint ProgressIndicator::Origin(QSize client) {
    return QPoint(PercentOf(75, client.width()), PercentOf(88, client.height()));
}

QRect ProgressIndicator::Area(QSize client) {
    return QRect(Origin(client), kAreaSize);
}

QRect ProgressIndicator::Square(QSize client, int index) {
    return QRect(Origin(client) + QPoint(kSquareLefts[index], kSquareTop),
                 QSize(kSquareSize, kSquareSize));
}

void ProgressIndicator::paint(QPainter& painter, QSize client) const {
    if (!visible()) return;
    painter.setBackgroundMode(Qt::TransparentMode);
    painter.setPen(kBlack);
    painter.setFont(QFont());
    painter.drawText(QRect(Origin(client) + kTextOffset, QSize(1000, 100)),
                     Qt::AlignLeft | Qt::AlignTop, TheUiTexts().processingText);
    for (int i = 0; i < 3; ++i)
        painter.fillRect(Square(client, i), i == m_blackSquare ? kBlack : kMagenta);
}

}  // namespace dravello
