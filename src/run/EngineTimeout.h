#pragma once

namespace dravello {

// How long an office engine may take to answer one request before it is ended and the
// document fails as timed out: $DRAVELLO_ENGINE_TIMEOUT (seconds; the CLI's --timeout sets
// it), else 120 s.
int EngineTimeoutSeconds();

}  // namespace dravello
