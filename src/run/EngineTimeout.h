#pragma once

namespace dravello {

// How long an office engine may take to answer one request before it is ended and the
// document fails as timed out: the run's settings (the CLI's --timeout), else
// $DRAVELLO_ENGINE_TIMEOUT (seconds), else 120 s.
int EngineTimeoutSeconds();

}  // namespace dravello
