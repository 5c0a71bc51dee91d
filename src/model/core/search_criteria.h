// What the search window shares with the model objects it searches: the
// search criteria, the descriptions of searchable properties, and the tree of
// searchable properties with its placement table.
//
// The window itself (user interface) fills these; the model objects read them
// when they match themselves against the criteria (searchable_object.h) and
// when they describe their searchable properties. Everything here is plain
// data with a few rules, usable without any window.
//
// Ownership: description lists own their descriptions; a tree owns its nodes
// and each node its children and its description. Property rows are pointers
// into the constant property tables (property_types.h) and stay valid for the
// life of the program. The exclusion list of the criteria borrows its objects.
//
// Threads: none of these is thread-safe; a search runs on one thread.
#pragma once

#include <cstdint>
#include <array>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/date_time.h"
#include "foundation/guid.h"
#include "model/core/kuvo_object_list.h"
#include "model/core/object_type.h"
#include "model/core/property_types.h"

namespace kuvo {

// ---- Searchable property descriptions ----

// The own property id of a description made from a property row: "none"; the
// row's property id is the one used.
inline constexpr int32_t kNoOwnPropertyId = -7;

// One searchable property of a class: a row of the class's property table or,
// for a column of a list property, the column row with the list row as parent.
struct TSearchablePropertyDescription {
  TSearchablePropertyDescription() = default;
  TSearchablePropertyDescription(int32_t object_type, const TPropertyDescriptor* row,
                                 const TPropertyDescriptor* parent_row = nullptr)
      : ObjectType(object_type), Row(row), ParentRow(parent_row) {}

  // The row's search number, multiplied by the list row's when that is
  // positive; 0 without a row.
  int32_t SearchNumber() const;

  int32_t ObjectType = 0;                      // the type id whose table holds the row
  int32_t PropertyId = kNoOwnPropertyId;       // own id; kNoOwnPropertyId for table rows
  const TPropertyDescriptor* Row = nullptr;    // nil for a common search property
  const TPropertyDescriptor* ParentRow = nullptr;  // the list row of a list column
};

// An owning list of descriptions, in the order they were added.
class TSearchablePropertyDescriptions {
 public:
  // Takes the description over; returns it.
  TSearchablePropertyDescription* Add(std::unique_ptr<TSearchablePropertyDescription> description);
  TSearchablePropertyDescription* Add(const TSearchablePropertyDescription& description);
  size_t Count() const { return items_.size(); }
  const TSearchablePropertyDescription& operator[](size_t index) const { return *items_.at(index); }
  // Whether a description stands for that row of that type (and parent row).
  bool ContainsProperty(int32_t object_type, const TPropertyDescriptor* row,
                        const TPropertyDescriptor* parent_row = nullptr) const;
  void Clear() { items_.clear(); }

  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  std::vector<std::unique_ptr<TSearchablePropertyDescription>> items_;
};

// ---- The tree of searchable properties ----

// The kind of a group node (property nodes carry the TKuvoPropertyType
// ordinal of their row).
inline constexpr int32_t kSearchGroupNodeKind = -1;

class TUVSPNode {
 public:
  TUVSPNode() = default;
  TUVSPNode(const TUVSPNode&) = delete;
  TUVSPNode& operator=(const TUVSPNode&) = delete;

  // Takes the child over, makes this node its parent, returns it.
  TUVSPNode* AddChild(std::unique_ptr<TUVSPNode> child);
  TUVSPNode* Parent() const { return parent_; }
  const std::vector<std::unique_ptr<TUVSPNode>>& Children() const { return children_; }

  int32_t Key = 0;
  int32_t Kind = 0;
  int32_t Order = 0;
  int32_t Value = 0;
  std::unique_ptr<TSearchablePropertyDescription> Description;  // nil for a group

 private:
  TUVSPNode* parent_ = nullptr;
  std::vector<std::unique_ptr<TUVSPNode>> children_;
};

// Where the window shows a property: at the top (level 1), inside the group
// of Key (level 2) or inside the group of ParentKey (level 3).
struct TUVSPPlacement {
  int32_t Key = 0;
  int32_t Level = 1;
  int32_t ParentKey = 0;
  int32_t Order = 0;
  int32_t Value = 0;
};

class TUVSPTree {
 public:
  TUVSPTree() = default;
  TUVSPTree(const TUVSPTree&) = delete;
  TUVSPTree& operator=(const TUVSPTree&) = delete;

  // Takes the node over as a root; returns it.
  TUVSPNode* AddRoot(std::unique_ptr<TUVSPNode> node);
  // Takes the node over as a child of the first root with that key and
  // returns it; nil (and the node is dropped) when no root has the key.
  TUVSPNode* AddChildToKey(std::unique_ptr<TUVSPNode> node, int32_t key);
  // The first root with that key; nil when none.
  TUVSPNode* FindRoot(int32_t key) const;
  const std::vector<std::unique_ptr<TUVSPNode>>& Roots() const { return roots_; }

  // The window's placement table, by search number (or group key).
  std::map<int32_t, TUVSPPlacement> Placements;
  // The placement of a search number; without an entry the default: a top
  // node (level 1) keyed and valued by the number, order 0.
  TUVSPPlacement GetPlacement(int32_t search_number) const;

 private:
  std::vector<std::unique_ptr<TUVSPNode>> roots_;
};

// ---- The criteria ----

// Which words MatchesSearchWords tests.
inline constexpr int32_t kSearchNameWords = 0;
inline constexpr int32_t kSearchPropertyTextWords = 1;

// The change-date modes.
inline constexpr int32_t kChangeDateAny = 0;
inline constexpr int32_t kChangeDatePreviousWeek = 1;
inline constexpr int32_t kChangeDatePreviousMonth = 2;
inline constexpr int32_t kChangeDatePreviousYear = 3;
inline constexpr int32_t kChangeDateBetween = 4;

// A first word that lets every non-empty text match, whatever the other words.
inline constexpr std::string_view kMatchAnyTextWord = "!_0";

// The words of a search text: the pieces between blanks and control
// characters, empty pieces dropped.
std::vector<std::string> SplitSearchWords(std::string_view text);

class TSearchCriteria {
 public:
  TSearchCriteria() = default;
  TSearchCriteria(const TSearchCriteria&) = delete;
  TSearchCriteria& operator=(const TSearchCriteria&) = delete;

  // Mode 0 tests the name words, mode 1 the property-text words (any other
  // mode tests nothing: true): true when every word occurs in `text` (no
  // words: true). A first word kMatchAnyTextWord matches every non-empty
  // text. WholeWordsOnly asks for an occurrence bordered on both sides by a
  // text edge or a separator (ContainsWholeWord); without CaseSensitive, case
  // is ignored on both sides (Unicode case folding), so a word stored in
  // lower case matches as well as one stored in upper case.
  bool MatchesSearchWords(int32_t mode, std::string_view text) const;
  // Whether some occurrence of `word` in `text` stands as a whole word: the
  // characters before and after it are text edges or one of the separators
  // blank . , ! ? ( ) [ ] { } " ' < > ; : * ~ = \ / § $ % & ^ °. An empty
  // word is never found.
  static bool ContainsWholeWord(std::string_view word, std::string_view text);
  bool HasNameWords() const { return !NameWords.empty(); }

  // A referenced object was found. True at once unless RequireAllReferences;
  // then records the GUID and answers whether every GUID of
  // ReferencedObjects has been found since the last reset.
  bool AddFoundReference(const TGUID& guid);
  // Forgets the references found; each object's test starts with it.
  void ResetFoundReferences() { found_references_.clear(); }

  // Whether `item` (a part of a product structure) is already in visited
  // set 0..2, adding it when not: walks over shared sub-structures visit
  // each part once per criteria.
  bool MarkVisited(const void* item, int set) const { return !visited_[static_cast<size_t>(set) % 3].insert(item).second; }

  // The moment "now" for the change-date modes: ReferenceTime when set (not
  // 0), else the clock (local time, as objects keep their change times).
  TDateTime CurrentTime() const;

  std::vector<std::string> NameWords;
  std::vector<std::string> PropertyWords;
  bool WholeWordsOnly = false;
  bool CaseSensitive = false;

  // Kinds or folders; an object matches when it lies in one of them (an
  // empty list matches no object).
  TTypeIdList TypeIds;
  int32_t ChangeDateMode = kChangeDateAny;
  TDateTime ChangeDateFrom = 0;  // mode 4: first day (inclusive)
  TDateTime ChangeDateTo = 0;    // mode 4: last day (inclusive)
  TDateTime ReferenceTime = 0;   // 0: the clock
  // Data-provider codes; an object matches when its code is listed (an
  // empty set matches no object).
  std::set<uint8_t> DataProviders;
  // QA states as bits (bit n: status n; none set matches no object).
  uint8_t QAStates = 0;

  bool SearchPropertyTexts = false;
  TSearchablePropertyDescriptions TextProperties;
  bool SearchReferences = false;
  TSearchablePropertyDescriptions ReferenceProperties;
  // The GUIDs of the objects to be referenced, each once.
  std::vector<TGUID> ReferencedObjects;
  bool RequireAllReferences = false;

  // Objects that never match (borrowed).
  TKuvoObjectList ExclusionList;

  // Class-filter switches: only objects with a negative amount, only
  // under-determined plans, only plans with a broken flow.
  bool FilterNegativeAmounts = false;
  bool FilterUnderdeterminedPlans = false;
  bool FilterBrokenFlows = false;

 private:
  std::set<TGUID, TGUIDLess> found_references_;
  mutable std::array<std::set<const void*>, 3> visited_;
};

}  // namespace kuvo
