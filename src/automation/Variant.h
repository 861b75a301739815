#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "automation/AutomationTypes.h"

namespace dravello {

class Dispatch;

// A typed value passed to or returned from an automation call. A by-reference variant
// (VT_BYREF | VT_VARIANT) points at another variant that must outlive the call.
class Variant {
  public:
    Variant() = default;  // VT_EMPTY

    static Variant I2(std::int16_t value);
    static Variant I4(std::int32_t value);
    static Variant Bool(bool value);
    static Variant Bstr(const QString& value);
    static Variant Error(HResult code);
    // An omitted optional parameter: VT_ERROR holding DISP_E_PARAMNOTFOUND.
    static Variant Missing();
    static Variant Object(std::shared_ptr<Dispatch> object);
    static Variant Ref(Variant& target);

    VarType type() const { return m_type; }
    bool isMissing() const { return m_type == VT_ERROR && m_number == DISP_E_PARAMNOTFOUND; }

    // Each accessor is meaningful for its own type only.
    std::int16_t i2() const { return static_cast<std::int16_t>(m_number); }
    std::int32_t i4() const { return m_number; }
    bool boolean() const { return m_number != 0; }
    HResult error() const { return m_number; }
    const QString& bstr() const { return m_text; }
    const std::shared_ptr<Dispatch>& object() const { return m_object; }

    // The referenced variant of a by-reference variant; the variant itself otherwise.
    const Variant& deref() const { return m_target ? *m_target : *this; }

    // Empties the variant (VT_EMPTY), releasing an object it holds.
    void Clear();

  private:
    VarType m_type = VT_EMPTY;
    std::int32_t m_number = 0;
    QString m_text;
    std::shared_ptr<Dispatch> m_object;
    Variant* m_target = nullptr;
};

}  // namespace dravello
