/*
 * Wraps MuPDF's throwing calls in small steps that turn an exception into a failure value and a
 * message. OpenPdf runs the opening steps in order (handlers, document, page count) and stops at
 * the first failure, whose text comes from the table of failure lines. A page can then be recorded
 * as a display list, measured in pixels and drawn into a pixmap, each step taking the result of an
 * earlier one.
 */
#include "render/MuPdfSteps.h"

#include <QDir>

namespace dravello {

namespace {

using Status = RenderOutcome::Status;

// The line of each failure; %1 is MuPDF's message (for an empty document the first page
// number) and %2 the page count.
struct FailureLine {
    Status status;
    const char* format;
};
constexpr FailureLine kFailureLines[] = {
    {Status::NoContext, "cannot create mupdf context"},
    {Status::NoHandlers, "cannot register document handlers: %1"},
    {Status::CannotOpen, "cannot open document: %1"},
    {Status::CannotCount, "cannot count number of pages: %1"},
    {Status::NoPages, "page number out of range: %1 (page count %2)"},
    {Status::CannotRender, "cannot render page: %1"},
    {Status::CannotWritePng, "cannot save page: %1"},
};

RenderOutcome Failed(Status status, const QString& detail = {}, const QString& count = {}) {
    RenderOutcome outcome;
    outcome.status = status;
    outcome.message = RenderFailureLine(status, detail, count);
    return outcome;
}

}  // namespace

// For NoPages with detail "1" and count "0" this gives "page number out of range: 1 (page count
// 0)". A status without a row in the table gives an empty string.
QString RenderFailureLine(Status status, const QString& detail, const QString& count) {
    for (const auto& row : kFailureLines) {
        // %2 first: the inserted count cannot hold a marker, MuPDF's message could.
        if (row.status == status)
            return QString::fromLatin1(row.format)
                .replace(QLatin1String("%2"), count)
                .replace(QLatin1String("%1"), detail);
    }
    return {};
}

fz_context* NewContext(const fz_locks_context* locks) {
    fz_context* ctx = fz_new_context(nullptr, locks, FZ_STORE_UNLIMITED);
    // MuPDF would print every warning and every error it throws on stderr as well; the only
    // lines there are this program's own, one per failure.
    if (ctx) {
        fz_set_warning_callback(ctx, nullptr, nullptr);
        fz_set_error_callback(ctx, nullptr, nullptr);
    }
    return ctx;
}

int RegisterHandlers(fz_context* ctx, const char** error) {
    int ok = 1;
    fz_try(ctx) fz_register_document_handlers(ctx);
    fz_catch(ctx) {
        *error = fz_caught_message(ctx);
        ok = 0;
    }
    return ok;
}

fz_document* OpenDocument(fz_context* ctx, const char* path, const char** error) {
    // volatile because fz_try rests on setjmp: a plain local changed inside the try could have an
    // indeterminate value after the jump to the catch.
    fz_document* volatile doc = nullptr;
    fz_try(ctx) doc = fz_open_document(ctx, path);
    fz_catch(ctx) {
        *error = fz_caught_message(ctx);
        doc = nullptr;
    }
    return doc;
}

int CountPages(fz_context* ctx, fz_document* doc, const char** error) {
    // A failure is -1 and not 0, since 0 is the true count of an empty document.
    volatile int count = -1;
    fz_try(ctx) count = fz_count_pages(ctx, doc);
    fz_catch(ctx) {
        *error = fz_caught_message(ctx);
        count = -1;
    }
    return count;
}

fz_display_list* ListOfPage(fz_context* ctx, fz_document* doc, int pageIndex, const char** error) {
    fz_display_list* volatile list = nullptr;
    fz_try(ctx) list = fz_new_display_list_from_page_number(ctx, doc, pageIndex);
    fz_catch(ctx) {
        *error = fz_caught_message(ctx);
        list = nullptr;
    }
    return list;
}

// Bounds from (0, 0) to (595, 842) under a scale of 2 give the box from (0, 0) to (1190, 1684).
fz_irect ListBox(fz_context* ctx, fz_display_list* list, fz_matrix matrix) {
    return fz_round_rect(fz_transform_rect(fz_bound_display_list(ctx, list), matrix));
}

fz_pixmap* RenderListInto(fz_context* ctx, fz_display_list* list, fz_matrix matrix, fz_irect box,
                          unsigned char* samples, const char** error) {
    // Both start as null, so that the drops below have nothing to do for an object whose creation
    // threw.
    fz_pixmap* volatile pixmap = nullptr;
    fz_device* volatile device = nullptr;
    fz_try(ctx) {
        pixmap =
            fz_new_pixmap_with_bbox_and_data(ctx, fz_device_rgb(ctx), box, nullptr, 1, samples);
        // Sets colour and alpha to zero: pixels that nothing is drawn on stay transparent instead
        // of showing what the samples held before.
        fz_clear_pixmap(ctx, pixmap);
        device = fz_new_draw_device(ctx, matrix, pixmap);
        // The draw device already applies the matrix, so the list runs with the identity; passing
        // the matrix here as well would apply it twice.
        fz_run_display_list(ctx, list, device, fz_identity, fz_infinite_rect, nullptr);
        // Closing completes the drawing and can throw, so it belongs inside the try; dropping the
        // device does not replace it.
        fz_close_device(ctx, device);
    }
    fz_always(ctx) fz_drop_device(ctx, device);
    fz_catch(ctx) {
        *error = fz_caught_message(ctx);
        fz_drop_pixmap(ctx, pixmap);
        pixmap = nullptr;
    }
    return pixmap;
}

// After CannotCount or NoPages `*doc` still holds the open document, so the caller has to drop it
// on these failures too.
RenderOutcome OpenPdf(fz_context* ctx, const QString& pdfPath, fz_document** doc) {
    *doc = nullptr;
    if (!ctx) return Failed(Status::NoContext);
    const char* error = "";
    if (!RegisterHandlers(ctx, &error)) return Failed(Status::NoHandlers, QString::fromUtf8(error));
    // In the system's own form, as MuPDF's messages then name it to the user.
    *doc = OpenDocument(ctx, QDir::toNativeSeparators(pdfPath).toUtf8().constData(), &error);
    if (!*doc) return Failed(Status::CannotOpen, QString::fromUtf8(error));
    RenderOutcome outcome;
    outcome.pageCount = CountPages(ctx, *doc, &error);
    if (outcome.pageCount < 0) return Failed(Status::CannotCount, QString::fromUtf8(error));
    // An empty document opens and counts without an error, so it is turned into a failure here:
    // page 1 asked of 0 pages.
    if (outcome.pageCount == 0)
        return Failed(Status::NoPages, QStringLiteral("1"), QStringLiteral("0"));
    return outcome;
}

}  // namespace dravello
