// TInstanceObject: the base of everything placed inside a plan — process
// instances, flow instances and plan comments.
//
// An instance is not a model object: it has no GUID, name, folder or object
// id of its own. It is identified by its instance id within its owning plan,
// and its database row lives in one of the plan's child tables under the key
// (plan id, instance id). The base fixes the protocol through which the plan,
// its row savers, the plan editor and the visitors handle every kind of
// instance alike: row load, save and delete, JSON, the model text stream,
// copies, search, references, change comparison and visitor dispatch.
//
// Key columns: every concrete class answers the field ids of its two key
// columns (instance id first, then plan id) through GetKeyFieldIds; the base
// reads and writes the key only through that pair. The pairs are constants
// below, so savers can use them without an instance at hand.
//
// Instance ids: -1 for an instance never stored or copied as new
// (CreateNewCopy); the plan hands out ids. Loading a row sets the id and the
// plan; JSON and the stream set only the id (the plan that reads them passed
// itself to the constructor).
//
// Ownership: the plan's lists own the instances and free them. The owning
// plan is only referred to and must outlive the instance (or be replaced).
// Interfaces obtained from an instance never free it.
//
// Formulas: the instance answers IFormulaInstance (its plan, its id and the
// object as it uses it). It inherits the interface virtually, so that the
// process- and flow-instance classes can add IFormulaProcessInstance or
// IFormulaFlowInstance over the same IFormulaInstance.
//
// Threads: the thread that owns the plan and the object cache; no locks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/core/kuvo_object.h"
#include "model/core/model_interfaces.h"
#include "model/params/formula_objects.h"
#include "model/plans/plan_base.h"
#include "storage/declared_schema_fields.h"

namespace kuvo {

class IDataSet;
class TJSONObjectSOAdapter;
class TKuvoChangeReport;
class TKuvoFileStream;

// The two key columns of an instance's row.
struct TInstanceKeyFieldIds {
  int32_t InstanceIdField = 0;
  int32_t PlanIdField = 0;
};

// The key columns of the three kinds of instance (stored numbers; never change).
inline constexpr TInstanceKeyFieldIds kCommentKeyFieldIds{fid::xPlCmnt_xInstanz_ID, fid::xPlCmnt_xPl_ID};
inline constexpr TInstanceKeyFieldIds kProcessInstanceKeyFieldIds{fid::xProzInst_xInstanz_ID,
                                                                  fid::xProzInst_xPl_ID};
inline constexpr TInstanceKeyFieldIds kFlowInstanceKeyFieldIds{fid::xFlusInst_xInstanz_ID, fid::xFlusInst_xPl_ID};

// The instance id of an instance that has never been stored.
inline constexpr int32_t kNewInstanceId = -1;

// The message of saving an instance without id or plan.
inline constexpr std::string_view kInvalidInstanceMessage = "Invalid Instance!!!";

class TInstanceObject : public TKuvoRootObject,
                        public virtual IInstanceDataObject,
                        public IVisitableDataModelElement,
                        public IDataReadWriter,
                        public virtual IFormulaInstance {
 public:
  // Instance id -1, then SetPlan(plan); the plan may be nil.
  explicit TInstanceObject(TBasicPlan* plan);
  ~TInstanceObject() override = default;

  // ---- Virtual operations ----

  // True without a plan, and while the plan is clearing its instance lists.
  virtual bool IsOwnerFlagged() const;
  // The key columns of the class (instance id, plan id).
  virtual TInstanceKeyFieldIds GetKeyFieldIds() const = 0;
  // Reads the plan id from the plan-id key column of the current row and
  // takes the object cache's plan of that id (type code 200000) as owner
  // when there is one; otherwise (no cache, no such object, no plan) the
  // owner stays as it was.
  virtual void LoadPlanReference(IDataSet& dataset);
  // The owning plan; nil when none.
  TBasicPlan* GetPlan() const override { return FPlan; }
  // Sets the owning plan; nothing else changes.
  virtual void SetPlan(TBasicPlan* plan) { FPlan = plan; }
  // Opens the dataset (nested), reads the instance id from the instance-id
  // key column, LoadPlanReference, closes the dataset (on every path).
  virtual void LoadFromDataSet(IDataSet& dataset);
  // After the instance was loaded or copied between databases: re-links what
  // it refers to through the resolver; nothing in the base.
  virtual void AfterLoad(const TReferenceResolver& resolver) {}
  // Adds the instance's references to the required-reference list the plan
  // fills; nothing in the base.
  virtual void CollectReferences(TRequiredReferenceList& list) {}
  // Writes or refreshes the key of the instance's row; the caller positions
  // the dataset. Exception "Invalid Instance!!!" (nothing written) when the
  // id is -1 or there is no plan. When the current row's instance-id column
  // holds the id (and the dataset has a row) the row is edited, its key left
  // as it is; otherwise a row is appended with both key columns. Posted; a
  // failure cancels the row and passes on. Classes with further columns call
  // this first, then Edit, set theirs and Post on the same dataset.
  virtual void SaveToDataSet(IDataSet& dataset);
  // For classes with columns of their own: as one row write, BeforeWrite
  // when asked, the key row (this class's SaveToDataSet), Edit, the columns
  // `write_columns` sets, Post.
  void SaveRowWithColumns(IDataSet& dataset, bool before_write, const std::function<void()>& write_columns);
  // "instanceId": the instance id.
  virtual void WriteJSON(TJSONObjectSOAdapter& adapter) const;
  // The instance id from "instanceId"; 0 when missing or not an integer.
  virtual void ReadJSON(TJSONObjectSOAdapter& adapter);
  // Deletes the instance's row(s): both key columns equal to the id and the
  // plan's object id. The instance must have a plan. A failure cancels and
  // passes on; the dataset is closed on every path.
  void DeleteFromDataSet(IDataSet& dataset) override;
  // EArgumentException "Argument aVisitor may not be nil" for nil; a visitor
  // that visits instances (IDataModelInstanceVisitor) gets the instance; any
  // other visitor is ignored. Overrides call this first and then hand the
  // visitor to what they contain.
  void Accept(IDataModelVisitor* visitor) override;
  // A new instance of the same class in `plan` with this instance's content,
  // instance id included. The caller (the plan's list) owns it.
  virtual std::unique_ptr<TInstanceObject> CreateCopy(TBasicPlan* plan) const = 0;
  // CreateCopy, then the copy's id becomes -1.
  virtual std::unique_ptr<TInstanceObject> CreateNewCopy(TBasicPlan* plan) const;
  // The instance id of another source; the plan is not copied. Nil or this
  // instance: nothing.
  virtual void Assign(const TInstanceObject* source);
  // The object as this instance uses it; the argument itself in the base
  // (process instances map flows through their replacements).
  TKuvoObject* MapObject(TKuvoObject* object) override { return object; }
  // Whether a change of another object concerns this instance; false here.
  virtual bool IsAffectedBy(const TKuvoChangeReport& report) const { return false; }
  // Whether the instance refers to the object (mode as for model objects).
  virtual bool UsesObject(const TKuvoObject* object, int32_t mode) const = 0;
  // Replaces every reference to `old_object` by `new_object`.
  virtual void ReplaceObject(TKuvoObject* old_object, TKuvoObject* new_object, bool keep_states) = 0;
  // False in the base; overrides lower-case the text, ask the base and then
  // search their own texts (only the name when name_only).
  virtual bool ContainsText(std::string_view text, bool name_only) const { return false; }
  // Adds what the instance refers to into a dependency list (as
  // TKuvoObject::AddToDependencyList); the result is that of the referenced
  // object's insertion.
  virtual bool CollectReferencedObjects(std::vector<TKuvoObject*>& list, int32_t& sorted_count,
                                        bool with_references, bool skip_process_links) = 0;
  // One line: the instance id in decimal. Overrides then write their lines.
  virtual void WriteToStream(TKuvoFileStream& stream) const;
  // The instance id from the first field of `first_line` (empty 0, not a
  // number -1). Overrides then read their own lines from the stream.
  virtual void ReadFromStream(const std::string& first_line, TKuvoFileStream& stream);
  // Adds the differences of `other` (the edited version) to the report;
  // nothing in the base.
  virtual void CompareTo(const TInstanceObject& other, TKuvoChangeReport& report) const {}
  // The caption of the kind of instance; empty in the base.
  virtual std::string GetKindCaption() const { return {}; }

  // ---- IDataReadWriter ----

  // LoadFromDataSet.
  void ReadFromDataSet(IDataSet& dataset) final { LoadFromDataSet(dataset); }
  // SaveToDataSet.
  void WriteToDataSet(IDataSet& dataset) final { SaveToDataSet(dataset); }

  // ---- Identity ----

  int32_t GetInstanceId() const override { return FInstanceId; }
  // Marks the rows under the old id and under the new one.
  void SetInstanceId(int32_t id) {
    MarkRowsChanged();
    FInstanceId = id;
    MarkRowsChanged();
  }
  // Every change of a stored field marks the instance, so that its plan's
  // next save compares its rows; also for a caller that edits the instance
  // through a pointer it got. RowsChanged passes the mark on to the plan.
  void MarkRowsChanged() const {
    FRowsChanged.Set = true;
    RowsChanged();
  }
  // A new JSON object adapter holding WriteJSON's keys; the caller owns it.
  std::unique_ptr<TJSONObjectSOAdapter> ToJSONObject() const;

 protected:
  // After every mark (MarkRowsChanged); nothing in the base.
  virtual void RowsChanged() const {}

  int32_t FInstanceId = kNewInstanceId;
  // Set by every change of a stored field; a new or copied instance starts
  // marked. Dependent: at the last save the rows depended on objects whose
  // changes do not mark the instance (taking on such a dependency marks it).
  struct TChangeMark {
    bool Set = true;
    bool Dependent = false;
    TChangeMark() = default;
    TChangeMark(const TChangeMark&) {}
    TChangeMark& operator=(const TChangeMark&) {
      Set = true;
      return *this;
    }
  };
  mutable TChangeMark FRowsChanged;
  // Not owned.
  TBasicPlan* FPlan = nullptr;
};

}  // namespace kuvo
