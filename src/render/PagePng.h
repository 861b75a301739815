#pragma once

#include <QImage>
#include <QString>
#include <cstddef>

#include "render/PageRows.h"

namespace dravello {

// The page PNG, the rasteriser's hand-over to the image writer: an 8-bit RGBA PNG of the
// rendered pixels. It lives only while its page converts (with ".png" the writer replaces it
// by the page image), so it is written for speed: rows unfiltered and stored without
// compression (deflate's stored blocks), written in one go from where they lie, and read back
// by a reader made for that form.

// The rendered page as MuPDF holds it: RGBA samples with premultiplied colour, rows `stride`
// bytes apart, and its resolution in pixels per inch.
struct PagePixels {
    int width = 0;
    int height = 0;
    unsigned char* samples = nullptr;
    std::ptrdiff_t stride = 0;
    int xres = 96;
    int yres = 96;
};

// Writes `pixels` at `path` as an 8-bit RGBA PNG with straight (not premultiplied) colour,
// undoing the premultiplication exactly as MuPDF's own PNG writer does, so that any PNG reader
// gets the pixels that writer would give. The samples are made straight in place and written
// from there: the pixmap is of no further use. False with `error` filled when the file cannot
// be written; a half-written file is removed.
bool WritePagePng(const QString& path, const PagePixels& pixels, QString* error);

// Reads a PNG of the form WritePagePng writes (8-bit RGBA, not interlaced, any row filter) and
// hands its rows, composited over white, to `rows` one after the other; `rows.Begin` may come
// again after some rows, and the rows then start over. False when the file is of another form,
// damaged or larger than `maxBytes` when decoded, or when `rows` refused it; the rows given
// are then of no account.
bool ReadPagePngRows(const QString& path, qint64 maxBytes, PageRows& rows);

// Reads a PNG of the form WritePagePng writes (8-bit RGBA, not interlaced, any row filter) and
// composites it over white in the same pass: an opaque RGB32 image of the same size and
// resolution. Null when the file is of another form, damaged or larger than `maxBytes` when
// decoded; the caller then falls back to a general reader.
QImage ReadPagePngOverWhite(const QString& path, qint64 maxBytes);

// One channel of a straight-alpha pixel blended over white and rounded, as the writer
// composites every page.
constexpr int OverWhite(int channel, int alpha) {
    return (channel * alpha + 255 * (255 - alpha) + 127) / 255;
}

}  // namespace dravello
