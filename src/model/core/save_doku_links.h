// The saver of documentation-link rows: brings the xDoku rows of one model
// object in line with its list of documentation links (documentation_links.h).
//
// One row per link: xTyp (the object's kind, GetSTypeId), xID (its id) and
// xDateiname (the link as held, with its path macros); the three columns
// together are the row's key. Links are matched to stored rows with regard to
// case, so a link whose letter case changed replaces its row (the old row is
// deleted, a new one appended). Rows of links no longer in the list are
// deleted; an empty list deletes all the object's rows.
//
// The saver runs inside the caller's store transaction (TKuvoObject::SaveDokuLinks
// opens "SaveDokuLinks"); it borrows the object and the store for one
// Execute. The load state of the list is left as it was.
#pragma once

#include <cstdint>
#include <string>

#include "storage/row_saver.h"

namespace kuvo {

class TKuvoObject;

// One row of xDoku as the saver handles it.
struct TDokulinksEntry {
  std::string FilenameOrLink;
  int32_t SType = 0;
  int32_t ID = 0;
};

class TSaveDokuLinks : public TSaveSomething<TDokulinksEntry, TKuvoObject> {
 public:
  using TSaveSomething::TSaveSomething;

 protected:
  // xID = the object's id AND xDateiname = the link AND xTyp = the entry's kind.
  IDataFieldConstraintPtr CreateRowConstraint(const TDokulinksEntry& entry) override;
  // The object's rows: xID = its id AND xTyp = its kind.
  IDataSetPtr OpenOwnerRows() override;
  TKuvoDBTables GetTable() const override { return TKuvoDBTables::zdbtDocu; }
  // The link texts compared with regard to case.
  TEntryComparer MyComparer() const override;
  // Every link of the object's list, in list order.
  void CollectEntries() override;
  TDokulinksEntry ReadRowKey(IDataSet& data_set) override;
  void WriteRow(IDataSet& data_set, const TDokulinksEntry& entry) override;
};

}  // namespace kuvo
