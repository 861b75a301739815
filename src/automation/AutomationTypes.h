#pragma once

#include <cstdint>

// The vocabulary of the automation layer: member ids, call kinds, variant type tags and the
// standard result codes, with the values automation clients and servers agree on.
namespace dravello {

// Identifies a member of an automation object.
using DispId = std::int32_t;
// A result code as automation reports it (negative: failure).
using HResult = std::int32_t;

// How a member is invoked.
enum class InvokeKind { Method = 1, PropertyGet = 2, PropertyPut = 4 };

// Type tag of a variant, and of a declared parameter. VT_VARIANT declares a parameter that
// takes a variant of any type by value; VT_BYREF | VT_VARIANT one that takes a variant by
// reference.
enum VarType : std::uint16_t {
    VT_EMPTY = 0,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_BYREF = 0x4000,
};

constexpr VarType operator|(VarType a, VarType b) {
    return static_cast<VarType>(static_cast<std::uint16_t>(a) | static_cast<std::uint16_t>(b));
}

constexpr HResult E_POINTER = static_cast<HResult>(0x80004003u);
// A server could not be started.
constexpr HResult CO_E_SERVER_EXEC_FAILURE = static_cast<HResult>(0x80080005u);
constexpr HResult DISP_E_MEMBERNOTFOUND = static_cast<HResult>(0x80020003u);
// Held by a VT_ERROR variant that stands for an omitted optional parameter.
constexpr HResult DISP_E_PARAMNOTFOUND = static_cast<HResult>(0x80020004u);
constexpr HResult DISP_E_TYPEMISMATCH = static_cast<HResult>(0x80020005u);
// The member ran and failed; the message says why.
constexpr HResult DISP_E_EXCEPTION = static_cast<HResult>(0x80020009u);

}  // namespace dravello
