#pragma once

#include <string>
#include <vector>

#include "Families.h"

namespace recording {

// Registers each server as a local server of the machine's classes: its ProgID and class id,
// and the command line COM starts it with (this program, its family, its suite, `logPath` and
// its `moods`).
bool Register(const std::wstring& exePath, const std::wstring& logPath, const std::wstring& moods,
              const std::vector<const Server*>& servers);
// Removes what Register wrote for each server.
bool Unregister(const std::vector<const Server*>& servers);

}  // namespace recording
