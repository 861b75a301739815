/*
 * Loads a file through the engine serving the calling thread and wraps the returned handle in a
 * document object for the caller, keeping only a weak reference by which quitting can close it.
 */
#include "office/DocumentCollection.h"

#include "automation/AutomationError.h"

namespace dravello {

DocumentCollection::DocumentCollection(const OfficeModel& model) : m_model(model) {
    AddMember(model.open.dispid, InvokeKind::Method, model.open.params,
              [this](std::span<const Variant> args) { return Open(args); });
}

void DocumentCollection::CloseAll() {
    for (const auto& opened : m_opened) {
        if (const auto document = opened.lock()) document->Close();
    }
    m_opened.clear();
}

Variant DocumentCollection::Open(std::span<const Variant> args) {
    const DispId dispid = m_model.open.dispid;
    const QString path = TextArgument(dispid, args, m_model.openPathParam);
    EngineFailure failure;
    const int handle = TheOfficeEngine().load(path, m_model.family, &failure);
    // Handle 0 means the load failed; throwing here leaves `m_opened` without an entry for it.
    if (handle == 0) throw AutomationError(dispid, DISP_E_EXCEPTION, failure.text, failure.reason);
    auto document = std::make_shared<OfficeDocument>(m_model, handle);
    // Being weak, the entry does not keep the document alive; an expired one stays until
    // CloseAll() skips it.
    m_opened.push_back(document);
    return Variant::Object(std::move(document));
}

}  // namespace dravello
