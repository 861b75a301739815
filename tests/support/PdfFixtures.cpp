/*
 * Makes the PDFs that tests render, in two ways. Sound documents go through MuPDF's writer, with a
 * painter called for each page; documents that are empty, broken or of odd sizes are put together
 * as text, object by object, since there the page tree must say exactly what the test wants.
 * MuPDF's errors stay inside: they end as a false return, not as a jump into the test.
 */
#include "PdfFixtures.h"

#include <QByteArray>
#include <QFile>
#include <QList>

extern "C" {
#include <mupdf/fitz.h>
}

namespace dravello::test {

namespace {

// Draws one page: a dark box and a line of text near the top left corner, nothing elsewhere.
// Throws (MuPDF style) on failure.
void DrawPage(fz_context* ctx, fz_device* dev, fz_font* font, int pageIndex) {
    static const float kDark[3] = {0.1f, 0.2f, 0.5f};
    static const float kBlack[3] = {0, 0, 0};
    // Volatile because fz_try rests on setjmp: a plain local changed inside the block may have
    // lost its value when an error jumps to the clean-up.
    fz_path* volatile box = nullptr;
    fz_text* volatile text = nullptr;
    fz_try(ctx) {
        box = fz_new_path(ctx);
        fz_rectto(ctx, box, 36, 36, 136, 86);
        fz_fill_path(ctx, dev, box, 0, fz_identity, fz_device_rgb(ctx), kDark, 1,
                     fz_default_color_params);
        text = fz_new_text(ctx);
        char line[32];
        fz_snprintf(line, sizeof line, "Page %d", pageIndex + 1);
        // The matrix gives 18 point text with its baseline at (36, 120), below the box that ends
        // at y = 86. The negative vertical scale keeps the glyphs upright, as y grows downwards
        // here.
        fz_show_string(ctx, text, font, fz_make_matrix(18, 0, 0, -18, 36, 120), line, 0, 0,
                       FZ_BIDI_LTR, FZ_LANG_UNSET);
        fz_fill_text(ctx, dev, text, fz_identity, fz_device_rgb(ctx), kBlack, 1,
                     fz_default_color_params);
    }
    fz_always(ctx) {
        fz_drop_text(ctx, text);
        fz_drop_path(ctx, box);
    }
    fz_catch(ctx) fz_rethrow(ctx);
}

// Turns every MuPDF error, those of `paint` included, into a return of 0, so nothing is thrown
// past this function.
int WritePages(fz_context* ctx, const char* path, int pages, float width, float height,
               PagePainter paint) {
    fz_document_writer* volatile writer = nullptr;
    fz_font* volatile font = nullptr;
    volatile int written = 0;
    fz_try(ctx) {
        writer = fz_new_pdf_writer(ctx, path, "");
        font = fz_new_base14_font(ctx, "Helvetica");
        for (int i = 0; i < pages; ++i) {
            // The device is borrowed from the writer, which ends it in fz_end_page; it must not be
            // dropped here.
            fz_device* dev = fz_begin_page(ctx, writer, fz_make_rect(0, 0, width, height));
            paint(ctx, dev, font, i);
            fz_end_page(ctx, writer);
        }
        // Closing finishes the PDF, so it belongs inside the try, where its failure counts;
        // dropping the writer only frees it.
        fz_close_document_writer(ctx, writer);
        written = 1;
    }
    fz_always(ctx) {
        fz_drop_font(ctx, font);
        fz_drop_document_writer(ctx, writer);
    }
    fz_catch(ctx) written = 0;
    return written;
}

// Lays out numbered objects ("1 0 obj" ...) with a correct cross-reference table, so that
// MuPDF reads the file without repairing it. Object 1 is the catalog.
QByteArray HandWrittenPdf(const QList<QByteArray>& objects) {
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so it is the position of its "N 0 obj" line: 9 for
        // the first object, right after the 9 bytes of the header.
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // Entry 0 is the head of the free list that the format demands, hence one entry more than
    // there are objects.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    // Each entry must be 20 bytes long, as readers find entries by multiplying: ten digits, then
    // ten more bytes with the space before the line end.
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

bool WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

}  // namespace

bool WritePdf(const QString& path, int pages, double widthPt, double heightPt, PagePainter paint) {
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_UNLIMITED);
    if (!ctx) return false;
    fz_set_warning_callback(ctx, nullptr, nullptr);
    fz_set_error_callback(ctx, nullptr, nullptr);
    const int written =
        WritePages(ctx, path.toUtf8().constData(), pages, float(widthPt), float(heightPt), paint);
    fz_drop_context(ctx);
    return written != 0;
}

bool WriteTestPdf(const QString& path, int pages, double widthPt, double heightPt) {
    return WritePdf(path, pages, widthPt, heightPt, DrawPage);
}

bool WriteEmptyPdf(const QString& path) {
    return WriteBytes(path, HandWrittenPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                            "<< /Type /Pages /Kids [] /Count 0 >>"}));
}

// The mismatch is /Count 3 against two /Kids. Objects 4 and 5 are the same page text and share the
// content stream, object 3.
bool WriteBrokenThirdPagePdf(const QString& path) {
    const QByteArray content = "0 0 0 rg 36 36 100 50 re f";
    const QByteArray page =
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 3 0 R >>";
    return WriteBytes(path, HandWrittenPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                            "<< /Type /Pages /Kids [4 0 R 5 0 R] /Count 3 >>",
                                            "<< /Length " + QByteArray::number(content.size()) +
                                                " >>\nstream\n" + content + "\nendstream",
                                            page, page}));
}

bool WritePdfWithOddPage(const QString& path, int pages, int odd, double widthPt, double heightPt) {
    const QByteArray content = "0 0 0 rg 36 36 100 50 re f";
    // Object 2, the page tree, holds its place empty until the numbers of its pages are known.
    QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>", QByteArray(),
                              "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" +
                                  content + "\nendstream"};
    QByteArray kids;
    for (int i = 0; i < pages; ++i) {
        // Format 'f' without decimals writes 1e9 as 1000000000; PDF numbers have no exponent form.
        const QByteArray size = i == odd ? QByteArray::number(widthPt, 'f', 0) + ' ' +
                                               QByteArray::number(heightPt, 'f', 0)
                                         : QByteArray("612 792");
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + size + "] /Contents 3 0 R >>";
        // The size after appending is the page's own object number: pages start at 4, so three
        // give "4 0 R 5 0 R 6 0 R ".
        kids += QByteArray::number(objects.size()) + " 0 R ";
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>";
    return WriteBytes(path, HandWrittenPdf(objects));
}

}  // namespace dravello::test
