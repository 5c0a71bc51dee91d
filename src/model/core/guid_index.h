// TGuidIndex: the members of one object list by GUID, for the list's
// FindByGuid. It holds, per GUID, one member with that GUID and how many
// references of the list have it, in one open-addressed array (linear
// probing, deletion by shifting back), so that a member entered costs no
// allocation of its own.
//
// The index answers which member has a GUID only while that GUID is held by
// one reference; for a GUID several references share it answers "shared",
// and the list decides among them itself (by position, which the index does
// not know). The list tells it every reference that enters or leaves; the
// GUIDs are those the members have when they enter and leave, so a member's
// GUID must not change while it is indexed unless the whole index is built
// anew (TKuvoObjectList watches GuidIndexGeneration for that).
//
// Contracts: members are borrowed and must be alive when entered and when
// they leave; nil is never entered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/guid.h"

namespace kuvo {

class TKuvoObject;

class TGuidIndex {
 public:
  // The member with `guid`, nil when none; `shared` tells whether several
  // references of the list have it (the member answered is then one of them).
  TKuvoObject* Find(const TGUID& guid, bool& shared) const;
  // A reference to `item` (not nil) entered the list.
  void Enter(TKuvoObject* item);
  // A reference to `item` (not nil) left the list. When other references
  // with its GUID remain and `item` was the one kept, `another` names one of
  // them (the list searches its members, without `item`'s left reference).
  void Leave(TKuvoObject* item, const std::function<TKuvoObject*(const TGUID&)>& another);
  void Clear();
  size_t Size() const { return count_; }

 private:
  struct TSlot {
    TGUID Guid;
    TKuvoObject* Item = nullptr;  // nil: the slot is free
    uint32_t References = 0;
  };

  size_t Home(const TGUID& guid) const;
  size_t Next(size_t i) const { return (i + 1) & (slots_.size() - 1); }
  // The slot of `guid`, or the free slot where it would go.
  size_t Probe(const TGUID& guid) const;
  void Erase(size_t hole);
  void Grow();

  std::vector<TSlot> slots_;
  size_t count_ = 0;
};

}  // namespace kuvo
