/*
 * Exposes one engine handle as an automation object. The handle is nonzero while the document is
 * open, and Close() zeroes it. Calls go to the engine of the calling thread, so a document must be
 * exported, closed and destroyed on a thread that reaches the engine that loaded it.
 */
#include "office/OfficeDocument.h"

#include "automation/AutomationError.h"

namespace dravello {

OfficeDocument::OfficeDocument(const OfficeModel& model, int engineHandle)
    : m_model(model), m_handle(engineHandle) {
    AddMember(model.exportPdf.dispid, InvokeKind::Method, model.exportPdf.params,
              [this](std::span<const Variant> args) { return ExportPdf(args); });
    // A model may have no close member; the destructor then still closes the engine document.
    if (model.close) {
        AddMember(model.close->dispid, InvokeKind::Method, model.close->params,
                  [this](std::span<const Variant>) {
                      Close();
                      return Variant();
                  });
    }
}

OfficeDocument::~OfficeDocument() {
    Close();
}

void OfficeDocument::Close() {
    // An explicit close followed by the destructor thus reaches the engine only once.
    if (m_handle == 0) return;
    TheOfficeEngine().close(m_handle);
    m_handle = 0;
}

Variant OfficeDocument::ExportPdf(std::span<const Variant> args) {
    const DispId dispid = m_model.exportPdf.dispid;
    const std::int32_t format = NumberArgument(dispid, args, m_model.exportFormatParam);
    const QString pdfPath = TextArgument(dispid, args, m_model.exportPathParam);
    // Checked before the handle, so a wrong format on a closed document is reported as a format
    // error.
    if (format != m_model.pdfFormat) {
        throw AutomationError(dispid, DISP_E_EXCEPTION,
                              QStringLiteral("Format %1 is not supported; only PDF (%2) is.")
                                  .arg(format)
                                  .arg(m_model.pdfFormat));
    }
    if (m_handle == 0) {
        throw AutomationError(dispid, DISP_E_EXCEPTION, QStringLiteral("The document is closed."),
                              FailureReason::ExportFailed);
    }
    EngineFailure failure;
    if (!TheOfficeEngine().exportPdf(m_handle, pdfPath, &failure)) {
        throw AutomationError(dispid, DISP_E_EXCEPTION, failure.text, failure.reason);
    }
    return Variant();
}

}  // namespace dravello
