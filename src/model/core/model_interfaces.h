// The interfaces through which caches, the database layer, change tracking,
// history, the server connection and visitors see model objects without
// knowing their classes.
//
// Ownership: none of these interfaces owns the object behind it. Model
// objects are owned by the object cache or by whoever created them; holding
// an interface pointer never keeps an object alive, and a pointer obtained
// from an object is valid as long as the object is. The destructors are
// protected so that nobody frees an object through one of them (IFolder is
// the exception: the folder list of the cache takes folders over through it).
//
// Asking an object for an interface is a dynamic_cast. The shared base
// IDataObject is a virtual base, so an object that implements several of
// these interfaces has exactly one IDataObject, whichever way it is reached.
// Each interface keeps its identity as `Iid`, the text other programs and
// stored data know it by.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "foundation/date_time.h"
#include "foundation/guid.h"
#include "model/core/model_enums.h"
#include "model/core/model_utils.h"
#include "model/core/object_type.h"

namespace kuvo {

class IChangeTrackedObj;
class IDataModelVisitor;
class IDataSet;  // the storage layer's row cursor (storage/dataset_wrapper.h)
class TJSONObjectSOAdapter;
class TKuvoObject;
class TStream;

// ---- Module Vx.Model ----

class IDataObject {
 public:
  static constexpr std::string_view Iid = "{05727EAC-E8D5-45EA-A093-24C2CAC2E410}";
  virtual int32_t GetId() const = 0;  // database id
  virtual TGUID GetGuid() const = 0;
  virtual std::string GetName() const = 0;
  // Stores the object through the object cache (model objects: SaveObject
  // with 1 and 0); does nothing where the object is not stored that way.
  virtual void Save() = 0;

 protected:
  virtual ~IDataObject() = default;
};

class IDataObjectEnumerator {
 public:
  static constexpr std::string_view Iid = "{CF547432-9E14-42C9-B26E-34A4F5DA7BF2}";
  virtual ~IDataObjectEnumerator() = default;
  // The object at the enumerator's position; valid after MoveNext answered true.
  virtual IDataObject* GetCurrent() const = 0;
  // Moves to the next object; false after the last.
  virtual bool MoveNext() = 0;
};

class IDataObjectList {
 public:
  static constexpr std::string_view Iid = "{AE378FC3-AF39-486C-9AFC-7904B14E6E93}";
  // A new enumerator over the list; the caller owns it.
  virtual std::unique_ptr<IDataObjectEnumerator> GetEnumerator() = 0;

 protected:
  virtual ~IDataObjectList() = default;
};

class IUser : public virtual IDataObject {
 public:
  static constexpr std::string_view Iid = "{37BE5389-006A-4072-A04F-065BB35181C6}";
  virtual std::string GetPassword() const = 0;
  virtual bool IsActionAllowed(int32_t action) const = 0;
  virtual bool IsActionAllowedOn(int32_t action, TKuvoObject* object) const = 0;
};

class IProject : public virtual IDataObject {
 public:
  static constexpr std::string_view Iid = "{2624728C-E851-49F0-B361-8BFA0937300C}";
  virtual bool IsCurrentProject() const = 0;
  // True when the object became a member.
  virtual bool AddObject(IDataObject* object) = 0;
  // True when at least one object became a member.
  virtual bool AddObjects(IDataObjectList* list) = 0;
  virtual void RemoveObjectByGuid(const TGUID& guid) = 0;
  virtual bool GetAutoSave() const = 0;
};

// Marks a process data set.
class IProcess : public virtual IDataObject {
 public:
  static constexpr std::string_view Iid = "{26CB735E-30DB-48C2-8DFD-EB0F88F502AD}";
};

// Plan comments; copies made for copy and paste are temporary and are freed by
// the copy list when they leave it.
class IComment {
 public:
  static constexpr std::string_view Iid = "{F74BCEFA-A0FC-4D78-8C16-EA63118A53C0}";
  virtual bool IsTemporaryCopy() const = 0;
  virtual void SetTemporaryCopy(bool value) = 0;

 protected:
  virtual ~IComment() = default;
};

// Marks an exchange of a process.
class IInOutputDataObject {
 public:
  static constexpr std::string_view Iid = "{18E7B297-82D1-4CBF-AA1D-3EBF825A7C72}";

 protected:
  virtual ~IInOutputDataObject() = default;
};

// Marks an object placed in a plan (process instance, flow instance).
class IInstanceDataObject {
 public:
  static constexpr std::string_view Iid = "{F392DAEA-8D03-4B28-BBC3-2CA221A08289}";

 protected:
  virtual ~IInstanceDataObject() = default;
};

// The read operations of flow and process instances are added by the plans.
class IFlowInstance : public virtual IInstanceDataObject {
 public:
  static constexpr std::string_view Iid = "{DC7F86A9-C034-4B83-99D8-C2D099470BE7}";
};
class IProcessInstance : public virtual IInstanceDataObject {
 public:
  static constexpr std::string_view Iid = "{C89D7DD9-BE42-43F7-92AE-806E48300E9F}";
};

// Marks a parametrised object; plans are parametrised objects.
class IParametrizedObject : public virtual IDataObject {
 public:
  static constexpr std::string_view Iid = "{03C0EAC7-D44C-480E-BF1C-03378CEA0F65}";
  // Gives every parameter of the object the evaluation state (0 undecided,
  // 1 changed, 2 up to date, 3 under evaluation, 4 under check).
  virtual void SetParameterStates(uint8_t state) = 0;
};
class IPlan : public IParametrizedObject {
 public:
  static constexpr std::string_view Iid = "{F398ECEB-241C-4B6B-A565-1257CAFA480F}";
};

// Marks a stored balance.
class IBalance : public virtual IDataObject {
 public:
  static constexpr std::string_view Iid = "{9C810B51-203D-4BE0-9F4B-A305BFCC4E4F}";
};

// A folder of model objects as model objects see it. GetId is the folder's
// type id (kind × 100000 + n), GetName its name.
class IFolder : public virtual IDataObject {
 public:
  static constexpr std::string_view Iid = "{16FA315F-335B-49D0-A52C-9465D261757E}";
  ~IFolder() override = default;
  // The kind of objects the folder holds; Unknown while not known.
  virtual TObjectType GetContentObjectClass() = 0;
  // The folder's image in the image lists, state overlay included.
  virtual int32_t GetImageIndex() const = 0;
  // The parent folder; nil for a top folder or while the parent is not linked.
  virtual IFolder* GetParentFolder() const = 0;
  // Adds the parent folder and the parent's own ancestors (required state 2,
  // kind Folder) up to the first ancestor the list already holds.
  virtual void AddRequiredReferences(TRequiredReferenceList& list) = 0;
};

// A formula token as other modules see it.
class IMathFormulaToken {
 public:
  static constexpr std::string_view Iid = "{556A429E-D9A4-4DC4-B477-EAFACB5112F1}";
  virtual bool IsVariable() const = 0;
  virtual std::string GetText() const = 0;

 protected:
  virtual ~IMathFormulaToken() = default;
};

// Read access to a parameter.
class IParameterDataObject {
 public:
  static constexpr std::string_view Iid = "{44B3C7FE-F8D3-4B63-ACBF-D1D3A3DDDD55}";
  virtual std::string GetName() const = 0;
  virtual std::string GetWildcardName() const = 0;  // "*." + name
  virtual bool IsFree() const = 0;                  // no formula

 protected:
  virtual ~IParameterDataObject() = default;
};

// Marks a parameter of a process instance.
class IInstanceParameterObject : public IParameterDataObject {
 public:
  static constexpr std::string_view Iid = "{24B5F97E-44C1-4731-9B0B-60EC38A983C2}";
};

// ---- Module Vx.Model.ChangeTrackedObjIntf ----

// Walkers of object graphs mark visited objects.
class IMarkable {
 public:
  static constexpr std::string_view Iid = "{EAD4B9D6-FAF5-425D-8381-172A8F400816}";
  virtual void SetMarked(bool value) = 0;
  virtual bool GetMarked() const = 0;

 protected:
  virtual ~IMarkable() = default;
};

// Links a reference of `requester` to the object with `guid`. The result is
// the object to link; nil when the resolver knows none (the reference is then
// left as it was).
using TReferenceResolver = std::function<IChangeTrackedObj*(IChangeTrackedObj* requester, const TGUID& guid)>;

// The model object as change tracking, the caches' iterators, the history and
// the server connection see it. Each operation does what the model object's
// operation of the same name does.
class IChangeTrackedObj : public virtual IDataObject {
 public:
  static constexpr std::string_view Iid = "{879716BB-1941-4B00-A961-F6FE1D11F03D}";
  virtual std::string GetKindCaption() const = 0;
  virtual int32_t GetImageIndex() const = 0;
  virtual std::string GetDisplayName() const = 0;
  virtual TDateTime GetLastChangeDateTime() const = 0;
  virtual TObjectState GetState() const = 0;
  virtual int32_t GetStorageRank() const = 0;
  virtual void SetState(TObjectState state) = 0;
  virtual TObjectType GetObjectClass() const = 0;
  virtual void SetObjectClass(TObjectType kind) = 0;
  virtual TGUID GetGroupGuid() const = 0;
  virtual void SetGroupGuid(const TGUID& guid) = 0;
  virtual void SetGuid(const TGUID& guid) = 0;
  virtual void WriteToJSON(TJSONObjectSOAdapter& adapter) = 0;
  virtual void ReadFromJSON(TJSONObjectSOAdapter& adapter) = 0;
  virtual void DeleteDetailsFromDB() = 0;
  virtual std::string GetOwnerName() const = 0;
  virtual int32_t GetSTypeId() const = 0;
  virtual void ResolveReferencesFromCache(const TReferenceResolver& resolver) = 0;
  virtual void SetId(int32_t id) = 0;
  virtual bool DefaultTrueQuery1() const = 0;
  virtual bool DefaultTrueQuery2() const = 0;
  virtual bool DefaultTrueQuery3() const = 0;
  virtual bool IsStub() const = 0;
  virtual void CollectRequiredReferences(TRequiredReferenceList& list) = 0;
  virtual int32_t GetVersion() const = 0;
};

// ---- Module Vx.Model.FileObjectIntf ----

// A file kept in a database.
class IFileObject : public IChangeTrackedObj {
 public:
  static constexpr std::string_view Iid = "{B37B550C-E99C-43C0-B5A1-4AE72140172D}";
  // The content; owned by the file object.
  virtual TStream* GetContent() = 0;
  // The file-name part of the object's name, in lower case.
  virtual std::string GetNormalizedFileName() const = 0;
  virtual bool IsContentEmpty() = 0;
};

// ---- Module Vx.Model.Visitor ----

class IDataModelVisitor {
 public:
  static constexpr std::string_view Iid = "{A94B9615-EEC5-4BA3-A325-5BE13D02A86B}";
  // Visits one model element.
  virtual void Process(IChangeTrackedObj* element) = 0;
  virtual std::string GetResultAsString() const = 0;

 protected:
  virtual ~IDataModelVisitor() = default;
};

class IDataModelInstanceVisitor : public IDataModelVisitor {
 public:
  static constexpr std::string_view Iid = "{E8155AC1-E47F-44EE-85CB-0AF070959211}";
  using IDataModelVisitor::Process;
  virtual void Process(IInstanceDataObject* element) = 0;
};

class IDataModelParameterVisitor : public IDataModelVisitor {
 public:
  static constexpr std::string_view Iid = "{AF366BAB-2B88-4D59-A7AB-BAA6E8591D62}";
  using IDataModelVisitor::Process;
  virtual void Process(IParameterDataObject* element) = 0;
};

class IVisitableDataModelElement {
 public:
  static constexpr std::string_view Iid = "{C6E6510F-7397-41EE-A690-AE3B362CF382}";
  // Hands the element to the visitor's Process.
  virtual void Accept(IDataModelVisitor* visitor) = 0;

 protected:
  virtual ~IVisitableDataModelElement() = default;
};

// Formula tokens hand themselves to a visitor.
class IVisitableToken {
 public:
  static constexpr std::string_view Iid = "{5C3735C0-5617-4226-8311-7EFF6E151555}";
  virtual void Accept(IDataModelVisitor* visitor) = 0;

 protected:
  virtual ~IVisitableToken() = default;
};

// ---- Module Vx.Model.Tolva (data access) ----
// IDataSet, IDataField, IDataFieldConstraint, IDataSetStructure, IDataFieldOrder,
// IFileManager and IDatabaseStore are the storage layer's own interfaces.

class IDataReader {
 public:
  static constexpr std::string_view Iid = "{9137CEE1-CE56-4CC4-A60E-460D3787A770}";
  // Loads the object from the dataset's current row.
  virtual void ReadFromDataSet(IDataSet& dataset) = 0;

 protected:
  virtual ~IDataReader() = default;
};

class IDataReadWriter : public IDataReader {
 public:
  static constexpr std::string_view Iid = "{AC43746A-3BC0-4E27-B7E5-8459A56D432E}";
  // Writes the object's row, updating or appending.
  virtual void WriteToDataSet(IDataSet& dataset) = 0;
  // Deletes the object's rows.
  virtual void DeleteFromDataSet(IDataSet& dataset) = 0;
};

// ---- Observers of the model ----

class IObjectCache;  // object_cache_interface.h
class TTypeList;     // the cache's folder list (folder.h)

// What a notice is about: a model object, a folder, the whole object cache
// (a database fill has finished) or the cache's folder list (a fill has
// loaded the folders). The notice never owns it.
using TObservedObject = std::variant<TKuvoObject*, IFolder*, IObjectCache*, TTypeList*>;

// Keeps a view of the model up to date. Notices arrive on the main thread
// (the observer centre, model/cache/observer_center.h); an exception raised
// here passes to whoever raised the notice, and later observers miss it.
class I_KuvoObserver {
 public:
  virtual void ObjectAdded(const TObservedObject& object) = 0;
  virtual void ObjectChanged(const TObservedObject& object) = 0;
  virtual void ObjectDeleted(const TObservedObject& object) = 0;

 protected:
  virtual ~I_KuvoObserver() = default;
};

}  // namespace kuvo
