#include "office/SystemOfficeEngine.h"

#include "office/EngineJail.h"
#include "office/HelperProcessEngine.h"

namespace dravello {

std::shared_ptr<OfficeEngine> MakeSystemOfficeEngine() {
    return MakeHelperProcessEngine();
}

QString SystemOfficeEngineNotice() {
    const EngineJail::State jail = EngineJail::Current();
    return jail.confined ? QString() : jail.description();
}

}  // namespace dravello
