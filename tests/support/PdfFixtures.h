#pragma once

#include <QString>

namespace dravello::test {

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

}  // namespace dravello::test
