/*
 * Answers automation calls from a table of members that derived classes fill through AddMember.
 * Invoke finds the member, checks the arguments against its declared types and only then runs its
 * handler, which can use TextArgument and NumberArgument to take out values.
 */
#include "office/ServerObject.h"

#include <algorithm>

#include "automation/AutomationError.h"

namespace dravello {

namespace {

// Types must be equal, with no conversion: a VT_I4 does not fit a VT_BOOL. VT_VARIANT stands for
// any type passed by value.
bool Fits(VarType declared, const Variant& arg) {
    if (declared == VT_VARIANT) return (arg.type() & VT_BYREF) == 0;
    return arg.type() == declared;
}

}  // namespace

Variant ServerObject::Invoke(DispId dispid, InvokeKind kind, std::span<const Variant> args) {
    // The kind is part of the key, so a property's get and put are two members under one id.
    const auto member = std::find_if(m_members.begin(), m_members.end(), [&](const Member& m) {
        return m.dispid == dispid && m.kind == kind;
    });
    if (member == m_members.end()) throw AutomationError::MemberNotFound(dispid);
    // Given both ends, std::equal also fails on a different number of arguments.
    if (!std::equal(member->params.begin(), member->params.end(), args.begin(), args.end(), Fits)) {
        throw AutomationError::TypeMismatch(dispid);
    }
    return member->handler(args);
}

void ServerObject::AddMember(DispId dispid, InvokeKind kind, std::vector<VarType> params,
                             Handler handler) {
    m_members.push_back({dispid, kind, std::move(params), std::move(handler)});
}

QString ServerObject::TextArgument(DispId dispid, std::span<const Variant> args, int index) {
    // Invoke checks only the outer type of a reference, so the value behind it is checked here.
    // `index` must lie within `args`.
    const Variant& arg = args[static_cast<std::size_t>(index)].deref();
    if (arg.type() != VT_BSTR) throw AutomationError::TypeMismatch(dispid);
    return arg.bstr();
}

std::int32_t ServerObject::NumberArgument(DispId dispid, std::span<const Variant> args, int index) {
    const Variant& arg = args[static_cast<std::size_t>(index)].deref();
    if (arg.type() != VT_I4) throw AutomationError::TypeMismatch(dispid);
    return arg.i4();
}

}  // namespace dravello
