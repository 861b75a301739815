/*
 * Answers automation calls on an application by registering a handler for each member the model
 * describes: the collection, the settings and quit. Create() starts the engine before it builds
 * the object, so a failed start throws and leaves no application behind.
 */
#include "office/OfficeApplication.h"

#include "automation/AutomationError.h"

namespace dravello {

OfficeApplication::OfficeApplication(const OfficeModel& model)
    : m_documents(std::make_shared<DocumentCollection>(model)) {
    AddMember(model.collection, InvokeKind::PropertyGet, {},
              [this](std::span<const Variant>) { return Variant::Object(m_documents); });
    for (const MemberSignature& setting : model.settings) {
        AddMember(setting.dispid, InvokeKind::PropertyPut, setting.params,
                  [](std::span<const Variant>) { return Variant(); });
    }
    AddMember(model.quit.dispid, InvokeKind::Method, model.quit.params,
              [this](std::span<const Variant>) {
                  // The collection object itself stays, so its getter still hands it out after a
                  // quit.
                  m_documents->CloseAll();
                  return Variant();
              });
}

std::shared_ptr<OfficeApplication> OfficeApplication::Create(const OfficeModel& model) {
    EngineFailure failure;
    if (!TheOfficeEngine().start(&failure))
        throw AutomationError(0, CO_E_SERVER_EXEC_FAILURE, failure.text, failure.reason);
    return std::make_shared<OfficeApplication>(model);
}

}  // namespace dravello
