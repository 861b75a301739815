#pragma once

#include <QRect>
#include <QSize>

class QPainter;

namespace dravello {

// The processing indicator of a run: three 20 x 20 squares and "处理中" in the lower right
// part of the main window, placed from the client size.
class ProgressIndicator {
  public:
    // Advances one tick: the black square steps left, middle, right, then starts again.
    void tick();
    // The next tick shows the black square on the left again.
    void restart() { m_phase = 0; }
    // Shows nothing until the next tick.
    void hide() { m_blackSquare = -1; }
    bool visible() const { return m_blackSquare >= 0; }
    int phase() const { return m_phase; }

    // The indicator's top-left corner, and the whole area it may cover.
    static QPoint Origin(QSize client);
    static QRect Area(QSize client);
    // Square 0, 1 or 2.
    static QRect Square(QSize client, int index);

    void paint(QPainter& painter, QSize client) const;

  private:
    int m_phase = 0;         // 0 .. 3, as after the last tick
    int m_blackSquare = -1;  // the square drawn black, -1 when hidden
};

}  // namespace dravello
