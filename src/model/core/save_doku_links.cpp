#include "model/core/save_doku_links.h"

#include "foundation/collation.h"
#include "model/core/kuvo_object.h"
#include "storage/declared_schema_fields.h"

namespace kuvo {

IDataFieldConstraintPtr TSaveDokuLinks::CreateRowConstraint(const TDokulinksEntry& entry) {
  return CombineConstraintsAnd(
      CreateEqualsConstraint2(fid::xDoku_xID, FWhoSaves.GetId(), fid::xDoku_xDateiname, entry.FilenameOrLink),
      CreateEqualsConstraint(fid::xDoku_xTyp, entry.SType));
}

IDataSetPtr TSaveDokuLinks::OpenOwnerRows() {
  return FDatastore.OpenTable(GetTable(), CreateEqualsConstraint2(fid::xDoku_xID, FWhoSaves.GetId(), fid::xDoku_xTyp,
                                                                  FWhoSaves.GetSTypeId()));
}

TSaveDokuLinks::TEntryComparer TSaveDokuLinks::MyComparer() const {
  return [](const TDokulinksEntry& a, const TDokulinksEntry& b) {
    return CompareStrings(a.FilenameOrLink, b.FilenameOrLink, false);
  };
}

void TSaveDokuLinks::CollectEntries() {
  for (const std::string& link : FWhoSaves.GetDocumentationLinks().Links())
    ClassifyEntry(TDokulinksEntry{link, FWhoSaves.GetSTypeId(), FWhoSaves.GetId()});
}

TDokulinksEntry TSaveDokuLinks::ReadRowKey(IDataSet& data_set) {
  return TDokulinksEntry{data_set.GetAsString(fid::xDoku_xDateiname), data_set.GetAsInteger(fid::xDoku_xTyp),
                         data_set.GetAsInteger(fid::xDoku_xID)};
}

void TSaveDokuLinks::WriteRow(IDataSet& data_set, const TDokulinksEntry& entry) {
  data_set.SetAsInteger(fid::xDoku_xTyp, entry.SType);
  data_set.SetAsInteger(fid::xDoku_xID, entry.ID);
  data_set.SetAsString(fid::xDoku_xDateiname, entry.FilenameOrLink);
}

}  // namespace kuvo
