#pragma once

#include <string>

namespace dravello {

// Why the engine should not load `path` at all: a reason word of the protocol and a text,
// both empty when it may. The engine imports
// anything it cannot recognise as plain text, so random bytes named ".docx" would come out
// as a PDF of garbage; a file whose extension names an office format must therefore start
// like one of the containers such formats use. Files with other extensions are left to the
// engine's own detection.
struct Refusal {
    std::string reason;
    std::string text;
};
Refusal RefusalBeforeLoad(const std::string& path);

}  // namespace dravello
