#pragma once

#include <QByteArray>
#include <QRgb>
#include <memory>
#include <vector>

#include "render/PageRows.h"

namespace dravello {

// Encodes a page as JPEG while it is read, row by row, byte for byte as the image writer's
// JPEG encoder does with its default settings: quality 75, baseline with the standard Huffman
// tables, and the resolution in the JFIF header in dots per inch or per centimetre, whichever
// states it more exactly. Only the row at hand is held, not the whole page.
class PageJpegWriter final : public PageRows {
  public:
    PageJpegWriter();
    ~PageJpegWriter() override;
    PageJpegWriter(const PageJpegWriter&) = delete;
    PageJpegWriter& operator=(const PageJpegWriter&) = delete;

    // A page that records no resolution is refused: the image writer would give it the
    // screen's.
    bool Begin(int width, int height, int perMetreX, int perMetreY) override;
    QRgb* Row(int y) override;
    bool Take(int y) override;
    // Once every row is taken: the JPEG file's bytes; empty when the encoder failed.
    QByteArray Finish();

    struct Encoder;

  private:
    std::unique_ptr<Encoder> m_encoder;
    std::vector<QRgb> m_row;
};

}  // namespace dravello
