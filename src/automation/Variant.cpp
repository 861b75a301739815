/*
 * Builds the tagged values of automation calls: a factory sets the type tag and the field that
 * goes with it, leaving the other fields at their defaults.
 */
#include "automation/Variant.h"

#include "automation/Dispatch.h"

namespace dravello {

Variant Variant::I2(std::int16_t value) {
    Variant v;
    v.m_type = VT_I2;
    v.m_number = value;
    return v;
}

Variant Variant::I4(std::int32_t value) {
    Variant v;
    v.m_type = VT_I4;
    v.m_number = value;
    return v;
}

Variant Variant::Bool(bool value) {
    Variant v;
    v.m_type = VT_BOOL;
    v.m_number = value ? 1 : 0;
    return v;
}

Variant Variant::Bstr(const QString& value) {
    Variant v;
    v.m_type = VT_BSTR;
    v.m_text = value;
    return v;
}

Variant Variant::Error(HResult code) {
    Variant v;
    v.m_type = VT_ERROR;
    v.m_number = code;
    return v;
}

Variant Variant::Missing() {
    return Error(DISP_E_PARAMNOTFOUND);
}

Variant Variant::Object(std::shared_ptr<Dispatch> object) {
    Variant v;
    v.m_type = VT_DISPATCH;
    v.m_object = std::move(object);
    return v;
}

Variant Variant::Ref(Variant& target) {
    Variant v;
    v.m_type = VT_BYREF | VT_VARIANT;
    // Keeps the address, not a copy, so deref() sees later changes to the target.
    v.m_target = &target;
    return v;
}

// Assigning a fresh variant resets the by-reference target too; otherwise deref() would still lead
// there.
void Variant::Clear() {
    *this = Variant();
}

}  // namespace dravello
