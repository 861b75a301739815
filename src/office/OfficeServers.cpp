/*
 * Ties each ProgID to a factory that creates an OfficeApplication from one of the three object
 * models. Two ProgIDs share each model.
 */
#include "office/OfficeServers.h"

#include "office/OfficeApplication.h"

namespace dravello {

namespace {

struct ServerEntry {
    const char* progId;
    const OfficeModel& (*model)();
};

constexpr ServerEntry kServers[] = {
    {"Word.Application", &WordProcessorModel},      {"Excel.Application", &SpreadsheetModel},
    {"PowerPoint.Application", &PresentationModel}, {"kWps.Application", &WordProcessorModel},
    {"ket.Application", &SpreadsheetModel},         {"kwpp.Application", &PresentationModel},
};

}  // namespace

void RegisterEngineServers(ProgIdRegistry& registry) {
    for (const ServerEntry& entry : kServers) {
        const OfficeModel& model = entry.model();
        // The lambda may keep `model` by reference after the loop, since it refers to the model
        // function's static object and not to anything in `entry`.
        registry.Register(
            QString::fromLatin1(entry.progId),
            [&model]() -> std::shared_ptr<Dispatch> { return OfficeApplication::Create(model); });
    }
}

}  // namespace dravello
