#pragma once

#include <QString>
#include <stdexcept>

#include "automation/AutomationTypes.h"

namespace dravello {

// A failed automation call: the member it addressed, the result code and a message.
class AutomationError : public std::runtime_error {
  public:
    AutomationError(DispId dispid, HResult code, const QString& message);

    // No member with that id answers to the kind of call.
    static AutomationError MemberNotFound(DispId dispid);
    // The arguments do not match the member's parameters in type or number.
    static AutomationError TypeMismatch(DispId dispid);

    DispId dispid() const { return m_dispid; }
    HResult code() const { return m_code; }
    const QString& message() const { return m_message; }

  private:
    DispId m_dispid;
    HResult m_code;
    QString m_message;
};

}  // namespace dravello
