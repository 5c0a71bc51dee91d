#include "model/product/pm_savers.h"

#include <algorithm>
#include <map>

#include "foundation/collation.h"
#include "foundation/messages.h"
#include "foundation/number_text.h"
#include "model/core/object_cache_interface.h"
#include "model/flows/flow_base.h"
#include "model/plans/plan_base.h"
#include "model/processes/process.h"
#include "model/product/pm_lookup.h"
#include "model/product/product_model.h"
#include "storage/declared_schema_fields.h"
#include "storage/field_constraint.h"
#include "storage/row_saver.h"

namespace kuvo {

namespace {

int SameKey(int32_t a, int32_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

// ---- entries ----

struct TPartEntry {
  int32_t PartID = 0;
  const TPMPart* Part = nullptr;  // nil for a key read from a row
};

void WritePartRow(IDataSet& row, int32_t model_id, const TPMPart& part) {
  const TPMPart* parent = part.GetParentPart();
  TFlowBase* related = part.GetRelatedFlow();
  TFlowBase* context = part.GetContextFlow();
  row.SetAsInteger(fid::xPMPart_xPM_ID, model_id);
  row.SetAsInteger(fid::xPMPart_xLfdNr, part.GetPartID());
  row.SetAsString(fid::xPMPart_xName, part.GetSortKey());
  row.SetAsInteger(fid::xPMPart_xParentNo, parent != nullptr ? parent->GetPartID() : -1);
  row.SetAsBoolean(fid::xPMPart_xVisible, part.IsExpanded());
  if (part.IsAlternative()) {
    row.SetAsInteger(fid::xPMPart_xPl_ID, kAlternativeGroupMarker);
    row.SetAsInteger(fid::xPMPart_xP_ID, part.GetActiveAlternativeIndexField());
  } else {
    row.SetAsInteger(fid::xPMPart_xPl_ID, part.GetRelatedPlan() != nullptr ? part.GetRelatedPlan()->GetId() : -1);
    row.SetAsInteger(fid::xPMPart_xP_ID, part.GetRelatedProcess() != nullptr ? part.GetRelatedProcess()->GetId() : -1);
  }
  row.SetAsInteger(fid::xPMPart_xF_ID,
                   related != nullptr && related->GetId() <= kHighestStoredId ? related->GetId() : -1);
  row.SetAsInteger(fid::xPMPart_xSecondF_ID, context != nullptr ? context->GetId() : -1);
  row.SetAsString(fid::xPMPart_xGruppen, part.GetDismantlingGroups());
  row.SetAsString(fid::xPMPart_xCategories, GroupingToCommaText(part.GetCategories()));
  row.SetAsString(fid::xPMPart_xLand, part.GetOwnNation());
  row.SetAsString(fid::xPMPart_xSite, part.GetOwnSite());
  row.SetAsString(fid::xPMPart_xCodeNumber, part.GetCodeNumber());
  row.SetAsFloat(fid::xPMPart_xMenge, part.GetNumber());
  row.SetAsString(fid::xPMPart_xMaterials, part.GetMaterialsText());
  row.SetAsString(fid::xPMPart_xLubricants, part.GetLubricantsText());
  row.SetAsString(fid::xPMPart_xProcChain, part.GetModuleChainText());
}

// The savers of one detail table of a product model: rows keyed by the
// model id (the owner field) and the entry's key.
template <class TEntry>
class TBaseSavePM : public TSaveSomething<TEntry, TProductModel> {
  using Base = TSaveSomething<TEntry, TProductModel>;

 public:
  TBaseSavePM(TProductModel& model, TDatabaseInfoBase& store, TKuvoDBTables table, int32_t owner_field)
      : Base(model, store), table_(table), owner_field_(owner_field) {}

 protected:
  IDataSetPtr OpenOwnerRows() override { return this->OpenRowsOfOwner(owner_field_, ModelId()); }
  TKuvoDBTables GetTable() const override { return table_; }
  int32_t ModelId() const { return this->FWhoSaves.GetId(); }
  IDataFieldConstraintPtr OwnerAnd(IDataFieldConstraintPtr key) const {
    return CombineConstraintsAnd(CreateEqualsConstraint(owner_field_, ModelId()), std::move(key));
  }

 private:
  TKuvoDBTables table_;
  int32_t owner_field_;
};

// A saver of record entries: keys read by LoadFrom, rows written by SaveTo
// with the saved model's id.
template <class TEntry>
class TRecordSavePM : public TBaseSavePM<TEntry> {
 public:
  using TBaseSavePM<TEntry>::TBaseSavePM;

 protected:
  TEntry ReadRowKey(IDataSet& rows) override {
    TEntry entry;
    entry.LoadFrom(rows);
    return entry;
  }
  void WriteRow(IDataSet& rows, const TEntry& entry) override {
    TEntry row = entry;
    row.ProductmodelID = this->ModelId();
    row.SaveTo(rows);
  }
};

class TSavePMParts final : public TBaseSavePM<TPartEntry> {
 public:
  TSavePMParts(TProductModel& model, TDatabaseInfoBase& store)
      : TBaseSavePM(model, store, TKuvoDBTables::zdbtPMPart, fid::xPMPart_xPM_ID) {}

 protected:
  IDataFieldConstraintPtr CreateRowConstraint(const TPartEntry& entry) override {
    return OwnerAnd(CreateEqualsConstraint(fid::xPMPart_xLfdNr, entry.PartID));
  }
  TEntryComparer MyComparer() const override {
    return [](const TPartEntry& a, const TPartEntry& b) { return SameKey(a.PartID, b.PartID); };
  }
  void CollectEntries() override {
    const TPMTree& tree = FWhoSaves.GetPartTree();
    for (const TPMPart* part : tree.AllParts()) ClassifyEntry({part->GetPartID(), part});
  }
  TPartEntry ReadRowKey(IDataSet& rows) override { return {rows.GetAsInteger(fid::xPMPart_xLfdNr), nullptr}; }
  void WriteRow(IDataSet& rows, const TPartEntry& entry) override { WritePartRow(rows, ModelId(), *entry.Part); }
};

class TSavePMRelations final : public TRecordSavePM<TPMRelationEntry> {
 public:
  TSavePMRelations(TProductModel& model, TDatabaseInfoBase& store)
      : TRecordSavePM(model, store, TKuvoDBTables::zdbtPMRelation, fid::xPMRelation_xPM_ID) {}

 protected:
  IDataFieldConstraintPtr CreateRowConstraint(const TPMRelationEntry& entry) override {
    return OwnerAnd(CreateEqualsConstraint(fid::xPMRelation_xLfdNr, entry.LfdNr_SID));
  }
  TEntryComparer MyComparer() const override {
    return [](const TPMRelationEntry& a, const TPMRelationEntry& b) {
      const int by_model = SameKey(a.ProductmodelID, b.ProductmodelID);
      return by_model != 0 ? by_model : SameKey(a.LfdNr_SID, b.LfdNr_SID);
    };
  }
  void CollectEntries() override {
    const TPMTree& tree = FWhoSaves.GetPartTree();
    for (int32_t i = 0; i < tree.GetRelationCount(); ++i) {
      TPMRelationEntry entry;
      entry.InitFrom(FWhoSaves, *tree.GetRelation(i));
      ClassifyEntry(std::move(entry));
    }
  }
};

class TSavePMRelationParts final : public TRecordSavePM<TPMRelationPartEntry> {
 public:
  TSavePMRelationParts(TProductModel& model, TDatabaseInfoBase& store)
      : TRecordSavePM(model, store, TKuvoDBTables::zdbtPMRelPart, fid::xPMRelPart_xPM_ID) {}

 protected:
  IDataFieldConstraintPtr CreateRowConstraint(const TPMRelationPartEntry& entry) override {
    return OwnerAnd(CombineConstraintsAnd(CreateEqualsConstraint(fid::xPMRelPart_xRelNr, entry.RelationSID),
                                          CreateEqualsConstraint(fid::xPMRelPart_xPartNr, entry.PMPartSID)));
  }
  TEntryComparer MyComparer() const override {
    return [](const TPMRelationPartEntry& a, const TPMRelationPartEntry& b) {
      if (int c = SameKey(a.ProductmodelID, b.ProductmodelID)) return c;
      if (int c = SameKey(a.RelationSID, b.RelationSID)) return c;
      return SameKey(a.PMPartSID, b.PMPartSID);
    };
  }
  void CollectEntries() override {
    const TPMTree& tree = FWhoSaves.GetPartTree();
    for (int32_t i = 0; i < tree.GetRelationCount(); ++i) {
      const TPMRelation& relation = *tree.GetRelation(i);
      const bool precedence = relation.GetRelationType() == kRelationTypePrecedence;
      for (int32_t p = 0; p < relation.GetPartCount(); ++p) {
        const int32_t id = relation.GetPart(p)->GetPartID();
        ClassifyEntry({ModelId(), relation.GetRelationID(), precedence && p == 0 ? -id : id});
      }
    }
  }
};

class TSavePMLubMaps final : public TRecordSavePM<TPMLubricantMappingEntry> {
 public:
  TSavePMLubMaps(TProductModel& model, TDatabaseInfoBase& store)
      : TRecordSavePM(model, store, TKuvoDBTables::zdbtPMLubMap, fid::xPMLubMap_xPM_ID) {}

 protected:
  // The location is bound as a value, compared exactly by SQL's "=".
  IDataFieldConstraintPtr CreateRowConstraint(const TPMLubricantMappingEntry& entry) override {
    return OwnerAnd(CombineConstraintsAnd(CreateEqualsConstraint(fid::xPMLubMap_xF_ID, entry.LubricantFlowID),
                                          CreateEqualsConstraint(fid::xPMLubMap_xLocation, entry.Location)));
  }
  TEntryComparer MyComparer() const override {
    return [](const TPMLubricantMappingEntry& a, const TPMLubricantMappingEntry& b) {
      if (int c = SameKey(a.ProductmodelID, b.ProductmodelID)) return c;
      if (int c = SameKey(a.LubricantFlowID, b.LubricantFlowID)) return c;
      return a.Location == b.Location ? 0 : CompareStr(a.Location, b.Location) < 0 ? -1 : 1;
    };
  }
  void CollectEntries() override {
    const TPMLubricantMappings& mappings = FWhoSaves.GetLubricantMappings();
    for (int32_t i = 0; i < mappings.GetCount(); ++i) {
      const TPMLubricantMapping& mapping = *mappings.GetMapping(i);
      if (mapping.GetFlow() == nullptr || mapping.GetModuleLink() == nullptr) continue;
      TPMLubricantMappingEntry entry;
      entry.InitFrom(FWhoSaves, mapping);
      ClassifyEntry(std::move(entry));
    }
  }
};

// The detail tables with their model-id fields, in the order DeleteFromDB
// empties them.
struct TDetailTable {
  TKuvoDBTables Table;
  int32_t ModelField;
};
constexpr TDetailTable kDeleteOrder[] = {
    {TKuvoDBTables::zdbtPMLubMap, fid::xPMLubMap_xPM_ID},
    {TKuvoDBTables::zdbtPMRelPart, fid::xPMRelPart_xPM_ID},
    {TKuvoDBTables::zdbtPMRelation, fid::xPMRelation_xPM_ID},
    {TKuvoDBTables::zdbtPMPart, fid::xPMPart_xPM_ID},
};
constexpr TDetailTable kStateOrder[] = {
    {TKuvoDBTables::zdbtPMPart, fid::xPMPart_xPM_ID},
    {TKuvoDBTables::zdbtPMRelation, fid::xPMRelation_xPM_ID},
    {TKuvoDBTables::zdbtPMRelPart, fid::xPMRelPart_xPM_ID},
    {TKuvoDBTables::zdbtPMLubMap, fid::xPMLubMap_xPM_ID},
};

}  // namespace

// ---------------------------------------------------------------- entries

void TPMRelationEntry::InitFrom(const TProductModel& model, const TPMRelation& relation) {
  ProductmodelID = model.GetId();
  LfdNr_SID = relation.GetRelationID();
  RelationType = relation.GetRelationType();
  Visible = relation.GetVisible();
  if (dynamic_cast<const TPMprecedence*>(&relation) != nullptr) {
    WorkingTime = 0;
    Name.clear();
    Comment.clear();
  } else if (auto* connection = dynamic_cast<const TPMConnection*>(&relation)) {
    WorkingTime = connection->GetWorkingTime();
    Name = connection->GetName();
    Comment = connection->GetComment();
  } else {
    throw EUnknownRelationClass("unknown TPMRelation class in PM \"" + model.GetName() + "\"");
  }
}

void TPMRelationEntry::LoadFrom(IDataSet& row) {
  ProductmodelID = row.GetAsInteger(fid::xPMRelation_xPM_ID);
  LfdNr_SID = row.GetAsInteger(fid::xPMRelation_xLfdNr);
  RelationType = row.GetAsInteger(fid::xPMRelation_xPMRelType);
  Visible = row.GetAsBoolean(fid::xPMRelation_xVisible);
  WorkingTime = row.GetAsFloat(fid::xPMRelation_xArbZeit);
  Name = row.GetAsString(fid::xPMRelation_xName);
  Comment = row.GetAsString(fid::xPMRelation_xKommentar);
}

void TPMRelationEntry::SaveTo(IDataSet& row) const {
  row.SetAsInteger(fid::xPMRelation_xPM_ID, ProductmodelID);
  row.SetAsInteger(fid::xPMRelation_xLfdNr, LfdNr_SID);
  row.SetAsInteger(fid::xPMRelation_xPMRelType, RelationType);
  row.SetAsBoolean(fid::xPMRelation_xVisible, Visible);
  row.SetAsFloat(fid::xPMRelation_xArbZeit, WorkingTime);
  row.SetAsString(fid::xPMRelation_xName, Name);
  row.SetAsString(fid::xPMRelation_xKommentar, Comment);
}

void TPMRelationPartEntry::LoadFrom(IDataSet& row) {
  ProductmodelID = row.GetAsInteger(fid::xPMRelPart_xPM_ID);
  RelationSID = row.GetAsInteger(fid::xPMRelPart_xRelNr);
  PMPartSID = row.GetAsInteger(fid::xPMRelPart_xPartNr);
}

void TPMRelationPartEntry::SaveTo(IDataSet& row) const {
  row.SetAsInteger(fid::xPMRelPart_xPM_ID, ProductmodelID);
  row.SetAsInteger(fid::xPMRelPart_xRelNr, RelationSID);
  row.SetAsInteger(fid::xPMRelPart_xPartNr, PMPartSID);
}

void TPMLubricantMappingEntry::InitFrom(const TProductModel& model, const TPMLubricantMapping& mapping) {
  ProductmodelID = model.GetId();
  LubricantFlowID = mapping.GetFlow() != nullptr ? mapping.GetFlow()->GetId() : 0;
  Location = mapping.GetLocation();
  ModuleLinkAsInternalString = mapping.GetModuleLink() != nullptr ? mapping.GetModuleLink()->WriteToText() : "";
}

void TPMLubricantMappingEntry::LoadFrom(IDataSet& row) {
  ProductmodelID = row.GetAsInteger(fid::xPMLubMap_xPM_ID);
  LubricantFlowID = row.GetAsInteger(fid::xPMLubMap_xF_ID);
  Location = row.GetAsString(fid::xPMLubMap_xLocation);
  ModuleLinkAsInternalString = row.GetAsString(fid::xPMLubMap_xModLink);
}

void TPMLubricantMappingEntry::SaveTo(IDataSet& row) const {
  row.SetAsInteger(fid::xPMLubMap_xPM_ID, ProductmodelID);
  row.SetAsInteger(fid::xPMLubMap_xF_ID, LubricantFlowID);
  row.SetAsString(fid::xPMLubMap_xLocation, Location);
  row.SetAsString(fid::xPMLubMap_xModLink, ModuleLinkAsInternalString);
}

// ---------------------------------------------------------------- saving and deleting

void SaveProductModelDetails(TProductModel& model, TDatabaseInfoBase& store) {
  TSavePMParts(model, store).Execute();
  TSavePMRelations(model, store).Execute();
  TSavePMRelationParts(model, store).Execute();
  TSavePMLubMaps(model, store).Execute();
}

void TProductModel::SaveDetailsToDB(TDatabaseInfoBase& store) {
  TScenarioKuvoObject::SaveDetailsToDB(store);
  SaveProductModelDetails(*this, store);
}

bool TProductModel::DeleteFromDB(TDatabaseInfoBase& store) {
  bool result = false;
  RunInStoreTransaction(store, "", [&] {
    for (const TDetailTable& detail : kDeleteOrder)
      store.DeleteRows(detail.Table, CreateEqualsConstraint(detail.ModelField, FId));
    result = TScenarioKuvoObject::DeleteFromDB(store);
  });
  return result;
}

void TProductModel::DeleteDetailsFromDB() {
  TScenarioKuvoObject::DeleteDetailsFromDB();
  IObjectCache* cache = GetObjectCache();
  TDatabaseInfoBase* store = cache != nullptr ? cache->GetDatabaseInfo() : nullptr;
  if (store == nullptr) return;
  TStoreConnection connection(*store);
  store->SetObjectState(TKuvoDBTables::zdbtProductModel, CreateGuidEqualsConstraint(fid::xProdmod_xGUID, FGuid),
                        nullptr);
  for (const TDetailTable& detail : kStateOrder)
    store->SetObjectState(detail.Table, CreateEqualsConstraint(detail.ModelField, FId), nullptr);
}

// ---------------------------------------------------------------- loading

void LoadProductModelDetails(TProductModel& model, TDatabaseInfoBase& store) {
  TPMTree& tree = model.GetPartTree();
  tree.Clear();
  model.MarkAllChainsChanged();
  const int32_t model_id = model.GetId();
  TStoreConnection connection(store, TStoreConnection::kRequired);
  const TPMLookupScope lookups;

  // Parts: read detached, then linked to their parents by part number.
  std::vector<std::unique_ptr<TPMPart>> parts;
  if (IDataSetPtr rows = store.OpenTable(TKuvoDBTables::zdbtPMPart, CreateEqualsConstraint(fid::xPMPart_xPM_ID, model_id)))
    WithStoreDataSet(store, rows, [&](IDataSet& row) {
      for (row.First(); !row.Eof(); row.Next()) parts.emplace_back(TPMPart::CreateFromDataSet(nullptr, row));
    });
  std::map<int32_t, TPMPart*> by_id;
  for (const auto& part : parts) by_id[part->GetPartID()] = part.get();
  std::vector<TPMPart*> all;
  for (auto& owned : parts) {
    TPMPart* part = owned.release();
    all.push_back(part);
    auto parent = by_id.find(part->GetParentNumber());
    TPMPart* parent_part = parent != by_id.end() && parent->second != part ? parent->second : nullptr;
    if (parent_part != nullptr && parent_part->IsDescendantOf(part)) parent_part = nullptr;
    // Rows keep the raw names: no renaming while the structure is rebuilt.
    part->MoveToParent(parent_part != nullptr ? static_cast<TKuvoTreeObject*>(parent_part) : &tree);
  }
  // The row order is the order of the writes, not the tree's: the tree is
  // stored sorted, so it is sorted again.
  tree.SortChildren(true);

  // Relations with their parts (the relation-part rows read once).
  TStoredRelationParts stored;
  for (TPMPart* part : all) stored.Parts.emplace(part->GetPartID(), part);
  if (IDataSetPtr relation_parts =
          store.OpenTable(TKuvoDBTables::zdbtPMRelPart, CreateEqualsConstraint(fid::xPMRelPart_xPM_ID, model_id)))
    WithStoreDataSet(store, relation_parts, [&](IDataSet& rows) { stored.ReadRows(rows, model_id); });
  if (IDataSetPtr rows =
          store.OpenTable(TKuvoDBTables::zdbtPMRelation, CreateEqualsConstraint(fid::xPMRelation_xPM_ID, model_id)))
    WithStoreDataSet(store, rows, [&](IDataSet& row) {
      for (row.First(); !row.Eof(); row.Next()) {
        std::unique_ptr<TPMRelation> relation;
        if (row.GetAsInteger(fid::xPMRelation_xPMRelType) == kRelationTypePrecedence)
          relation = std::make_unique<TPMprecedence>(-1, &tree);
        else
          relation = std::make_unique<TPMConnection>(-1, &tree);
        relation->ReadFromDataSet(row, stored);
        tree.AdoptRelation(std::move(relation));
      }
    });

  // Lubricant mappings whose link names a module.
  TPMLubricantMappings& mappings = model.GetLubricantMappings();
  mappings.Clear();
  IObjectCache* cache = GetObjectCache();
  if (IDataSetPtr rows =
          store.OpenTable(TKuvoDBTables::zdbtPMLubMap, CreateEqualsConstraint(fid::xPMLubMap_xPM_ID, model_id)))
    WithStoreDataSet(store, rows, [&](IDataSet& row) {
      for (row.First(); !row.Eof(); row.Next()) {
        const int32_t flow_id = row.GetAsInteger(fid::xPMLubMap_xF_ID);
        TFlowBase* flow =
            cache != nullptr ? CheckedCast<TFlowBase>(cache->GetObjectById(flow_id, kFlowTypeCode)) : nullptr;
        auto link = std::make_unique<TPMModuleLink>();
        const std::string text = row.GetAsString(fid::xPMLubMap_xModLink);
        size_t pos = 0;
        link->ReadFromText(text, pos);
        const std::string location = row.GetAsString(fid::xPMLubMap_xLocation);
        if (flow == nullptr || link->GetModule() == nullptr) {
          AppendToMessageLog("Lubricant mapping \"" + location + "\" of product model " + IntToText(model_id) +
                             " is dropped: its flow or module is unknown");
          continue;
        }
        mappings.SetMapping(flow, location, std::move(link));
      }
    });
  model.RebuildCatalogues();
}

}  // namespace kuvo
