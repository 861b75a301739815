#pragma once

#include <string>
#include <vector>

namespace recording {

// Writes a PDF at `utf8Path` with one A4 page per entry of `pages`, each with a dark box and
// the entry's text below it, a line per text line, in Helvetica. Returns whether the file
// was written.
bool WriteTextPdf(const std::string& utf8Path, const std::vector<std::string>& pages);

}  // namespace recording
