// TSearchableKuvoObject: the link of the model object chain that the search
// window talks to (TKuvoObject > TSearchableKuvoObject > the stream, owned
// ... layers). It has no fields of its own. It tells which properties of a
// class can be searched (from the class's property table), builds the tree of
// searchable properties, and decides whether one object matches a set of
// search criteria (search_criteria.h).
//
// Every concrete model class derives from it, answers Get_I_TYPE, and may
// refine the test through the hook operations (the ...Ex operations and
// MatchesClassFilter).
//
// The first three operations are class-level: their answer depends on the
// class only, so any object of the class (a fresh one from the model factory
// will do) can be asked.
//
// Matching reads the object and changes only the criteria's record of found
// references. Threads: as for every model object, one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "model/core/kuvo_object.h"
#include "model/core/kuvo_object_list.h"
#include "model/core/property_types.h"
#include "model/core/search_criteria.h"

namespace kuvo {

// One row of the common search properties, offered for every object type.
struct TCommonSearchProperty {
  int32_t Key;
  int32_t Group;  // kCommonSearchTopGroup: a top node; else the key of its root
  int32_t Kind;   // a TKuvoPropertyType ordinal; 0: no node
  int32_t Order;
  int32_t Value;
};

inline constexpr int32_t kCommonSearchTopGroup = 9871;

// The twelve common search properties, in table order.
std::span<const TCommonSearchProperty> CommonSearchProperties();

class TSearchableKuvoObject : public TKuvoObject {
 public:
  // ---- Class-level operations ----

  // The type id whose property table describes the class. The base raises
  // Exception "Missing implementation of Get_I_TYPE in KuvoObjectClass <<"
  // + class name + ">>".
  virtual int32_t Get_I_TYPE() const;
  // Adds a description for every property of the class of that kind: rows of
  // the class's table, and for each list row the columns of that kind of its
  // list's column table (with the list row as parent).
  virtual void AddSearchableProperties(TSearchablePropertyDescriptions& descriptions,
                                       TKuvoPropertyType kind) const;
  // Adds the nodes of the class's searchable text and object properties, as
  // the tree's placement table places them (top nodes, or children of group
  // nodes that are added as roots after all properties).
  virtual void FillSearchPropertyNodes(TUVSPTree& tree) const;

  // ---- Matching ----

  // A new list, owned by the caller, of the non-nil objects this object
  // references through the description's property. The base answers the
  // reference property of a row without parent (the row's property id is the
  // reference key); empty when the description has an own property id other
  // than kNoOwnPropertyId, or describes anything else.
  virtual std::unique_ptr<TKuvoObjectList> GetReferencedObjects(
      const TSearchablePropertyDescription& description) const;
  // The last change against the criteria's change-date mode (whole calendar
  // days of CurrentTime; weeks start on Monday). Unknown modes: false.
  virtual bool MatchesChangeDate(const TSearchCriteria& criteria) const;
  // The object lies in one of the criteria's folders or kinds.
  virtual bool MatchesTypes(const TSearchCriteria& criteria) const;
  // One of the criteria's text-property descriptions of this class (a plain
  // string row, no own property id) whose text holds the property words.
  virtual bool MatchesPropertyText(const TSearchCriteria& criteria) const;
  // For each referenced GUID and each reference description of this class,
  // an object with that GUID among the referenced objects is reported to the
  // criteria (AddFoundReference); true as soon as the criteria answer true.
  virtual bool MatchesReferences(TSearchCriteria& criteria) const;
  // Class-specific second chances; false in the base.
  virtual bool MatchesReferencesEx(TSearchCriteria& criteria) const { return false; }
  virtual bool MatchesPropertyTextEx(const TSearchCriteria& criteria) const { return false; }
  // The data-provider code is in the criteria's set.
  virtual bool MatchesDataProvider(const TSearchCriteria& criteria) const;
  // A class-specific last test; true in the base.
  virtual bool MatchesClassFilter(const TSearchCriteria& criteria) const { return true; }
  // The QA status is in the criteria's set of states.
  virtual bool MatchesQAStatus(const TSearchCriteria& criteria) const;
  // The whole test: the found references are forgotten; then QA status,
  // name, change date, types and data provider in this order, each only while
  // all before held; then, when the criteria search them, property texts
  // (or the Ex hook) and references (or the Ex hook); then the class filter;
  // last, the object must not be on the exclusion list.
  virtual bool MatchesSearchCriteria(TSearchCriteria& criteria) const;

  // True without name words; else the name words against GetName.
  bool MatchesName(const TSearchCriteria& criteria) const;

  // Adds the node of one common search property: the first row with that key
  // and a kind other than 0 gives a node (key, kind, order and value of the
  // row) holding a new description whose own property id is the key. Rows of
  // the top group become roots, others children of the root keyed by their
  // group. A key not in the table adds nothing.
  static void AddCommonSearchProperty(TUVSPTree& tree, int32_t key);
};

}  // namespace kuvo
