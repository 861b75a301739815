#pragma once

#include <functional>
#include <vector>

#include "automation/Dispatch.h"

namespace dravello {

// An automation object with a fixed table of members. A call to an id or kind that is not in
// the table fails with "member not found"; arguments whose number or types differ from the
// member's declared parameters fail with "type mismatch". A parameter declared VT_VARIANT
// takes any variant; one declared VT_BYREF | VT_VARIANT takes a by-reference variant.
class ServerObject : public Dispatch {
  public:
    Variant Invoke(DispId dispid, InvokeKind kind, std::span<const Variant> args) final;

  protected:
    using Handler = std::function<Variant(std::span<const Variant> args)>;

    void AddMember(DispId dispid, InvokeKind kind, std::vector<VarType> params, Handler handler);

    // Argument `index` (followed through a reference) as a string or a number; type mismatch
    // when it holds something else.
    static QString TextArgument(DispId dispid, std::span<const Variant> args, int index);
    static std::int32_t NumberArgument(DispId dispid, std::span<const Variant> args, int index);

  private:
    struct Member {
        DispId dispid;
        InvokeKind kind;
        std::vector<VarType> params;
        Handler handler;
    };
    std::vector<Member> m_members;
};

}  // namespace dravello
