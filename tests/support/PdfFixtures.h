#pragma once

#include <QString>

struct fz_context;
struct fz_device;
struct fz_font;

namespace dravello::test {

// Draws page `pageIndex` (from 0) of a PDF being written, with `font` (Helvetica); throws in
// MuPDF's way on failure.
using PagePainter = void (*)(fz_context* ctx, fz_device* dev, fz_font* font, int pageIndex);

// Writes a PDF of `pages` pages of widthPt x heightPt points, each drawn by `paint`, with
// MuPDF. Returns whether the file was written.
bool WritePdf(const QString& path, int pages, double widthPt, double heightPt, PagePainter paint);

// Writes a PDF of `pages` pages of widthPt x heightPt points with MuPDF. Each page has a dark
// box and a line of text ("Page N") near its top left corner; the rest of the page is left
// unpainted, so it renders transparent in a pixmap with alpha. Returns whether the file was
// written.
bool WriteTestPdf(const QString& path, int pages, double widthPt = 612, double heightPt = 792);

// Writes a well-formed PDF whose page tree holds no page.
bool WriteEmptyPdf(const QString& path);

// Writes a PDF whose page tree claims three pages but holds only two: pages 0 and 1 render,
// page 2 cannot be loaded.
bool WriteBrokenThirdPagePdf(const QString& path);

// Writes a PDF of `pages` pages of 612 x 792 points with a black box each, but for page `odd`
// (from 0), which is widthPt x heightPt: far too large for a pixmap (1e9 x 1e9), say, or too
// tall for a JPEG (10 x 70000).
bool WritePdfWithOddPage(const QString& path, int pages, int odd, double widthPt, double heightPt);

}  // namespace dravello::test
