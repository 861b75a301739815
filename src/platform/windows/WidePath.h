#pragma once

#include <QDir>
#include <QString>
#include <string>

namespace dravello {

// A path as the wide-character calls of Windows take it: native separators, UTF-16 as Qt
// holds it, so that any name reaches the system whatever the ANSI code page is.
inline std::wstring WidePath(const QString& path) {
    return QDir::toNativeSeparators(path).toStdWString();
}

// The system's text for the error `code` (GetLastError()).
QString SystemErrorText(unsigned long code);

}  // namespace dravello
