/*
 * Turns strings into a PDF through MuPDF, one page per string. WriteTextPdf owns the context,
 * WritePages owns the writer and the font, and DrawPage paints on the device of the page just
 * begun. MuPDF reports a failure by jumping to the nearest fz_catch: DrawPage frees its objects
 * and passes the error on, and WritePages turns it into a 0.
 */
#include "PdfWriter.h"

extern "C" {
#include <mupdf/fitz.h>
}

namespace recording {

namespace {

constexpr float kWidth = 595;
constexpr float kHeight = 842;
constexpr float kMargin = 56;
constexpr float kFontSize = 12;

// Draws one page: a dark box near the top, the text's lines below it. Throws (MuPDF style)
// on failure.
void DrawPage(fz_context* ctx, fz_device* dev, fz_font* font, const char* content) {
    static const float kDark[3] = {0.15f, 0.2f, 0.35f};
    static const float kBlack[3] = {0, 0, 0};
    // Volatile because it is assigned inside fz_try and read after a possible longjmp; null lets
    // the drop below run even when creation failed.
    fz_path* volatile box = nullptr;
    fz_text* volatile text = nullptr;
    fz_try(ctx) {
        box = fz_new_path(ctx);
        fz_rectto(ctx, box, kMargin, kMargin, kWidth - kMargin, kMargin + 60);
        fz_fill_path(ctx, dev, box, 0, fz_identity, fz_device_rgb(ctx), kDark, 1,
                     fz_default_color_params);
        text = fz_new_text(ctx);
        float y = kMargin + 60 + 2 * kFontSize;
        // Baselines start at 140 (56 + 60 + 24) and step by 16.8 while below 786, so a page takes
        // 39 lines and drops the rest.
        for (const char* line = content; *line && y < kHeight - kMargin; y += 1.4f * kFontSize) {
            const char* end = line;
            while (*end && *end != '\n') ++end;
            // A line longer than 255 bytes is cut to fit.
            char buffer[256];
            fz_snprintf(buffer, sizeof buffer, "%.*s", static_cast<int>(end - line), line);
            // The page's y axis points down, so the negative vertical scale keeps the glyphs
            // upright.
            fz_show_string(ctx, text, font, fz_make_matrix(kFontSize, 0, 0, -kFontSize, kMargin, y),
                           buffer, 0, 0, FZ_BIDI_LTR, FZ_LANG_UNSET);
            line = *end ? end + 1 : end;
        }
        fz_fill_text(ctx, dev, text, fz_identity, fz_device_rgb(ctx), kBlack, 1,
                     fz_default_color_params);
    }
    fz_always(ctx) {
        fz_drop_text(ctx, text);
        fz_drop_path(ctx, box);
    }
    fz_catch(ctx) fz_rethrow(ctx);
}

int WritePages(fz_context* ctx, const char* path, const std::vector<std::string>& pages) {
    fz_document_writer* volatile writer = nullptr;
    fz_font* volatile font = nullptr;
    volatile int written = 0;
    fz_try(ctx) {
        writer = fz_new_pdf_writer(ctx, path, "");
        font = fz_new_base14_font(ctx, "Helvetica");
        for (const std::string& page : pages) {
            fz_device* dev = fz_begin_page(ctx, writer, fz_make_rect(0, 0, kWidth, kHeight));
            DrawPage(ctx, dev, font, page.c_str());
            fz_end_page(ctx, writer);
        }
        // Closing completes the file and can itself fail, so success is noted only afterwards.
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

}  // namespace

bool WriteTextPdf(const std::string& utf8Path, const std::vector<std::string>& pages) {
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_UNLIMITED);
    if (!ctx) return false;
    fz_set_warning_callback(ctx, nullptr, nullptr);
    fz_set_error_callback(ctx, nullptr, nullptr);
    const int written = WritePages(ctx, utf8Path.c_str(), pages);
    fz_drop_context(ctx);
    return written != 0;
}

}  // namespace recording
