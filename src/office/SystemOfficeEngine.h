#pragma once

#include <QString>
#include <memory>

#include "office/OfficeEngine.h"

namespace dravello {

// The office engine of this platform, made on demand for each export thread: on Linux the
// client of the dravello-office helper process, in its jail where one can be made; on Windows
// the user's own office suite.
std::shared_ptr<OfficeEngine> MakeSystemOfficeEngine();

// One sentence to tell before a run about how this platform's engines run where that matters
// to the user (an engine outside its jail); empty when there is nothing to tell.
QString SystemOfficeEngineNotice();

// How many engines a run uses when it does not say, with `renderThreads` render threads.
int DefaultSystemEngines(int renderThreads);

}  // namespace dravello
