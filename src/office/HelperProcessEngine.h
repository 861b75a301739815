#pragma once

#include <memory>

#include "office/OfficeEngine.h"

namespace dravello {

// The client of the dravello-office helper process.
std::shared_ptr<OfficeEngine> MakeHelperProcessEngine();

}  // namespace dravello
