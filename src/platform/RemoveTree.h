#pragma once

#include <QString>

namespace dravello {

// Removes the folder at `folder` (a clean path) and everything in it without following a link:
// a link or junction inside is removed as the link it is, and a `folder` that is a link itself
// is not removed, nor anything through it. False when anything is left.
bool RemoveTreeWithoutLinks(const QString& folder);

}  // namespace dravello
