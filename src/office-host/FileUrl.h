#pragma once

#include <string>

namespace dravello {

// The local path of a percent-encoded "file://" URL, or "" when `url` is not one.
std::string LocalPathFromFileUrl(const std::string& url);

}  // namespace dravello
