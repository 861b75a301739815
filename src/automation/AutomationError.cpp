/*
 * Builds the exception for a failed automation call: what() carries the member id in hex before
 * the message, while message() keeps the bare text.
 */
#include "automation/AutomationError.h"

namespace dravello {

namespace {

std::string Describe(DispId dispid, const QString& message) {
    // The unsigned cast keeps a negative id in its usual hex form: -3 gives 0xfffffffd, with no
    // minus sign after the 0x.
    return QStringLiteral("automation member 0x%1: %2")
        .arg(static_cast<std::uint32_t>(dispid), 0, 16)
        .arg(message)
        .toStdString();
}

}  // namespace

AutomationError::AutomationError(DispId dispid, HResult code, const QString& message,
                                 FailureReason reason)
    : std::runtime_error(Describe(dispid, message)),
      m_dispid(dispid),
      m_code(code),
      m_message(message),
      m_reason(reason) {}

AutomationError AutomationError::MemberNotFound(DispId dispid) {
    return AutomationError(dispid, DISP_E_MEMBERNOTFOUND, QStringLiteral("Member not found."));
}

AutomationError AutomationError::TypeMismatch(DispId dispid) {
    return AutomationError(dispid, DISP_E_TYPEMISMATCH, QStringLiteral("Type mismatch."));
}

}  // namespace dravello
