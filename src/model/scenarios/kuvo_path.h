// TKuvoPath: the object path of a scenario setting, a chain of steps
// (TKuvoPathEntry) from a root object down through the process instances of
// nested plans, the parts, materials, lubricants, module chains and links of
// a product model, and type folders.
//
// Stored form (ToText): the entry count, then per entry "," kind, the kind's
// fields and the occurrence: 1 folder by type id, 4 folder by GUID, 2 object
// by id and short type, 5 object by GUID and short type, 3 a name. The
// display form joins the steps' names with "."; a name that is no plain
// identifier is put in single quotes.
//
// A path that cannot be read back (a step names an object the cache no
// longer has) has no entries; it keeps the text it was read from and
// writes that text back unchanged (ToText), so that a later save does not
// lose a path whose objects return. Building the path again (Clear, entries)
// drops the kept text.
//
// Ownership: the path owns its entries. Objects named by entries and the
// cached target are not owned; they must outlive their use through the path
// (the target is a cache: InvalidateTarget after the model changes).
// Resolution never raises.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/guid.h"
#include "model/scenarios/scenario_structure.h"

namespace kuvo {

class TRequiredReferenceList;

// A GUID lookup of a reference-resolving pass: the object of that GUID and
// short type (nil when it has none). Takes the place of the object cache.
class IPathObjectLookup {
 public:
  virtual TKuvoObject* FindObject(const TGUID& guid, int32_t stype) = 0;
  virtual IFolder* FindFolder(const TGUID& guid) = 0;

 protected:
  virtual ~IPathObjectLookup() = default;
};

class TKuvoPathEntry {
 public:
  TKuvoPathEntry() = default;
  std::unique_ptr<TKuvoPathEntry> Clone() const;
  void Assign(const TKuvoPathEntry& other);

  // A model object or a type folder; a different object clears the name.
  void SetObject(TKuvoObject* object);
  void SetFolder(IFolder* folder);
  TKuvoObject* GetModelObject() const { return FObject; }
  IFolder* GetType() const { return FFolder; }
  bool HasObject() const { return FObject != nullptr || FFolder != nullptr; }
  // Same object (identity) as the entry names.
  bool Names(const TPathNode& node) const;

  const std::string& Name() const { return FName; }
  void SetName(std::string name) { FName = std::move(name); }
  int32_t Occurrence() const { return FOccurrence; }
  void SetOccurrence(int32_t occurrence) { FOccurrence = occurrence; }

  // The name when set or when nothing is named; else the object's display
  // name or the folder's name.
  std::string GetName() const;
  // GetName, in single quotes (inner quotes doubled) when it is no plain
  // identifier.
  std::string GetDisplayName() const;
  void ReplaceObject(const TKuvoObject* old_object, TKuvoObject* new_object);

  std::string ToText() const;
  // Reads the entry at `pos`; true when the object (kinds 1, 2, 4, 5) or a
  // non-empty name (other kinds) was found.
  bool Parse(std::string_view text, size_t& pos, IPathObjectLookup* lookup, TRequiredReferenceList* collector);

 private:
  TKuvoObject* FObject = nullptr;
  IFolder* FFolder = nullptr;
  std::string FName;
  int32_t FOccurrence = 0;
};

class TKuvoPath {
 public:
  TKuvoPath() = default;
  ~TKuvoPath();
  TKuvoPath(const TKuvoPath&) = delete;
  TKuvoPath& operator=(const TKuvoPath&) = delete;

  static std::unique_ptr<TKuvoPath> Clone(const TKuvoPath& path);
  void Assign(const TKuvoPath& other);

  int32_t Count() const { return static_cast<int32_t>(FEntries.size()); }
  TKuvoPathEntry* GetEntry(int32_t index) const;
  TKuvoPathEntry* LastEntry() const { return FEntries.empty() ? nullptr : FEntries.back().get(); }
  // With an entry: a negative index inserts it in front, an index inside the
  // list replaces the entry there, any other appends. Without: frees and
  // removes the entry at an index inside the list.
  void SetEntry(int32_t index, std::unique_ptr<TKuvoPathEntry> entry);
  void RemoveLastEntry();

  void Clear();
  void InvalidateTarget() { FTarget = {}; }
  const std::string& UnresolvedText() const { return FUnresolvedText; }
  // Only while the path has no entries.
  void SetUnresolvedText(std::string text);
  // The stored text the path was read from when it could not be resolved.
  const std::string& KeptText() const { return FKeptText; }

  // Appends the step for `object` inside `container` (nil container: a
  // first entry). An instance's occurrence number may be handed in when the
  // caller knows it (0: counted here, a walk over the plan's instances).
  void AppendEntry(const TPathNode& container, const TPathNode& object, int32_t occurrence = 0);

  std::string ToText() const;
  void Parse(std::string_view text, const TPathNode& root, IPathObjectLookup* lookup = nullptr,
             TRequiredReferenceList* collector = nullptr);

  std::string GetDisplayText();
  void ParseDisplayText(std::string_view text, const TPathNode& root);

  TPathNode GetTarget();
  TPathNode ResolveStep(const TPathNode& container, int32_t& index, int32_t depth);

  void ReplaceObject(const TKuvoObject* old_object, TKuvoObject* new_object);
  void ReplaceRoot(const TKuvoObject* old_root, TKuvoObject* new_root);
  void PrependRoot(const TKuvoObject* old_root, TKuvoObject* new_root);
  // Every global parameter the path names adds itself and what it depends
  // on to the dependency list.
  void CollectGlobalParameters(std::vector<TKuvoObject*>& list, int32_t& count);

 private:
  TPathNode WildcardSearch(const std::vector<TPathNode>& candidates, int32_t& index, int32_t depth, bool links);

  std::vector<std::unique_ptr<TKuvoPathEntry>> FEntries;
  TPathNode FTarget;
  std::string FUnresolvedText;
  std::string FKeptText;
};

// The same instance; else both model objects that are IsSameObject; else,
// with a GUID on `a`, equal GUIDs.
bool SameModelObject(const TKuvoObject* a, const TKuvoObject* b);
bool SameModelObject(const TPathNode& a, const TPathNode& b);

// Path comparison modes.
inline constexpr int32_t kPathsEqual = 0;
inline constexpr int32_t kPathIsPrefix = 1;        // a is a prefix of b (or equal)
inline constexpr int32_t kPathIsProperPrefix = 2;  // a is a proper prefix of b
bool ComparePaths(const TKuvoPath* a, const TKuvoPath* b, int32_t mode);

}  // namespace kuvo
