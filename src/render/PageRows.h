#pragma once

#include <QRgb>

namespace dravello {

// Where the rows of a page PNG go as the page PNG's reader composites them over white, one
// after the other from the top: into a whole image, or straight into an encoder.
class PageRows {
  public:
    virtual ~PageRows() = default;

    // Before the first row: the page's size in pixels and its resolution in pixels per metre
    // (0 when the file records none). False refuses the page: nothing more is read.
    virtual bool Begin(int width, int height, int perMetreX, int perMetreY) = 0;
    // Where row `y` is to be written: `width` opaque RGB32 pixels.
    virtual QRgb* Row(int y) = 0;
    // Row `y` is written. False stops the read.
    virtual bool Take(int y) = 0;
};

}  // namespace dravello
