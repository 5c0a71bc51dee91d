// The part tree of one product model (TPMTree): a tree whose nodes are
// product-model parts and which also owns the relations between them
// (connections and precedences) in one list.
//
// Relations join the list through AdoptRelation and leave it through
// FreeRelation / RemovePartFromRelation, which free them: the tree is their
// only owner. Removing a part from the relations frees every relation that
// keeps fewer than two parts and marks the model's disassembly outdated.
//
// JSON: "parts" (root parts, each with its children), "connections" and
// "precedences"; only the relations are read back. A precedence element that
// cannot be read is skipped with a message-log line; the others are read.
//
// Ownership: owned by its product model (Owner, not owned; nil for a tree
// that stands alone). Threads: the model's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/product/pm_part.h"
#include "model/product/pm_relation.h"

namespace kuvo {

// Both nil, or both model objects with the same id and the same object type.
bool SameObjectRef(const TKuvoObject* a, const TKuvoObject* b);

class TPMTree : public TKuvoTree {
 public:
  explicit TPMTree(TProductModel* owner = nullptr) : FOwner(owner) {}
  // Relations first, then the parts.
  ~TPMTree() override;

  TProductModel* GetOwner() const { return FOwner; }

  // ---- Overrides ----
  TKuvoTreeNode* NewChildNode(TKuvoRootObject* data) override;
  TKuvoTreeObject* NewInstance() const override { return new TPMTree(); }
  // Frees the relations (first to last), then the parts.
  void Clear() override;
  // The parts, then a copy of every relation with its id, its parts found
  // by part id in this tree.
  void Assign(const TKuvoTreeObject& source) override;
  std::unique_ptr<TPMTree> CloneFor(TProductModel* owner) const;

  // ---- Relations ----
  int32_t GetRelationCount() const { return static_cast<int32_t>(FRelations.size()); }
  TPMRelation* GetRelation(int32_t index) const;
  // Takes the relation over (nothing for nil or one already listed).
  TPMRelation* AdoptRelation(std::unique_ptr<TPMRelation> relation);
  TPMConnection* NewConnection(int32_t id);
  TPMprecedence* NewPrecedence(int32_t id);
  // Takes the relation out of the list and frees it; marks the disassembly
  // outdated (also when it was not listed).
  void FreeRelation(TPMRelation* relation);
  // Takes the relation out of the list without freeing it (the caller owns
  // it then); marks the disassembly outdated.
  std::unique_ptr<TPMRelation> RemoveRelation(TPMRelation* relation);
  int32_t IndexOfRelation(const TPMRelation* relation) const;
  // The part leaves the relation; a relation left with fewer than two parts
  // is freed. True when it was freed.
  bool RemovePartFromRelation(TPMRelation* relation, const TPMPart* part);
  // The same for every relation that holds the part (last to first).
  void RemovePartFromRelations(const TPMPart* part);
  TPMRelation* FindRelation(const TPMPart* part, int32_t kind) const { return FindNextRelation(part, kind, nullptr); }
  // Kind 2 connections, 3 precedences, anything else both.
  TPMRelation* FindNextRelation(const TPMPart* part, int32_t kind, const TPMRelation* after) const;
  void SortRelations();

  // ---- Parts ----
  // Depth-first in tree order; nil when none.
  TPMPart* FindPartById(int32_t id) const;
  // Every part in pre-order.
  std::vector<TPMPart*> AllParts() const;
  // The part's pre-order position (GetNodeIndex); -1 when not in the tree.
  int32_t PartPosition(const TPMPart* part) const;
  // For the time of a walk that looks many parts up (writing, sorting,
  // copying relations): positions and ids answered from maps built once.
  // The tree's structure must not change while a scope lives.
  class TIndexScope {
   public:
    explicit TIndexScope(const TPMTree& tree);
    ~TIndexScope();
    TIndexScope(const TIndexScope&) = delete;
    TIndexScope& operator=(const TIndexScope&) = delete;

   private:
    const TPMTree& tree_;
    bool owner_;
    std::unordered_map<const TPMPart*, int32_t> positions_;
    std::unordered_map<int32_t, TPMPart*> ids_;
  };
  // Every relation that holds one of the parts loses them; relations left
  // with fewer than two parts are freed.
  void RemovePartsFromRelations(const std::unordered_set<const TPMPart*>& parts);
  int32_t GetRootPartCount() const { return GetChildCount(); }
  TPMPart* GetRootPart(int32_t index) const;
  void ClearPartCaches();
  // The plans that the chains of parts, materials and lubricants have
  // already resolved mark their process instances outdated (nothing
  // unresolved is built; parts keep no cached data to clear).
  void InvalidateModulePlans();
  // The owner's next part id (1, 2, ... for a tree without owner).
  int32_t NextSubpartId();
  // A part with the next id as the last root part.
  TPMPart* NewRootPart(const std::string& name);
  // Rebuilds the parts that root parts derive from their plans: what the
  // derivation finds again is kept, what it misses is freed, what is new is
  // added (pm_derived_parts.cpp).
  void SyncWithRelatedPlans();

  // ---- Forms ----
  void WriteToJSON(TJSONObjectSOAdapter& adapter) const;
  void ReadRelationsFromJSON(TJSONObjectSOAdapter& adapter);

  // ---- Passed on to the root parts ----
  void ResolveReferences(const TReferenceResolver& resolver);
  void CollectRequiredReferences(TRequiredReferenceList& list) const;
  bool UsesObject(const TKuvoObject* object) const;
  void ReplaceReference(TKuvoObject* old_object, TKuvoObject* new_object);
  void AddToDependencyList(std::vector<TKuvoObject*>& list, int32_t& sorted_count, bool with_references,
                           bool skip_process_links) const;
  bool MatchesPropertyText(const TSearchCriteria& criteria) const;
  bool MatchesReferences(TSearchCriteria& criteria) const;
  // Root parts pairwise until either tree has no more; always "".
  std::string CompareTo(const TPMTree& other, TKuvoChangeReport& report) const;

 private:
  void MarkDisassemblyOutdated() const;

  TProductModel* FOwner;
  std::vector<std::unique_ptr<TPMRelation>> FRelations;
  // Set while a TIndexScope lives.
  mutable const std::unordered_map<const TPMPart*, int32_t>* FPositions = nullptr;
  mutable const std::unordered_map<int32_t, TPMPart*>* FIds = nullptr;
  // Ids of a tree without owner.
  int32_t FOwnIds = 0;
};

}  // namespace kuvo
