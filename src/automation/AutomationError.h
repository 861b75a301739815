#pragma once

#include <QString>
#include <stdexcept>

#include "automation/AutomationTypes.h"
#include "run/FailureReason.h"

namespace dravello {

// A failed automation call: the member it addressed, the result code, a message and, when
// the server knows it, why the document could not be handled.
class AutomationError : public std::runtime_error {
  public:
    AutomationError(DispId dispid, HResult code, const QString& message,
                    FailureReason reason = FailureReason::None);

    // No member with that id answers to the kind of call.
    static AutomationError MemberNotFound(DispId dispid);
    // The arguments do not match the member's parameters in type or number.
    static AutomationError TypeMismatch(DispId dispid);

    DispId dispid() const { return m_dispid; }
    HResult code() const { return m_code; }
    const QString& message() const { return m_message; }
    FailureReason reason() const { return m_reason; }

  private:
    DispId m_dispid;
    HResult m_code;
    QString m_message;
    FailureReason m_reason;
};

}  // namespace dravello
