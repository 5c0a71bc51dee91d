// TCitation: the model object that records a literature or data source (a
// source text, a comment and a publication type). Other objects refer to
// citations through their object properties (a quantity's "Reference,
// Citation" ...). Citations are owned objects of kind 13, stored in the table
// xLiteratur and kept in the citation folders (root folder 1300000).
//
// Forms:
//   JSON     the owned object's keys, then "source", "comment" (texts) and
//            "publicationType" (integer; 0 when missing on reading);
//   rows     xLiteratur: 291 xCitation, 293 xKommentar, 292 xPubType (a stub
//            writes only the common columns);
//   stream   the generic property lines (two texts, one integer, the
//            "Belongs to" reference); no lines of its own.
// Text properties are handed out and taken in without trailing blanks and
// control characters.
//
// Lazy references: a loader that reads objects before the objects they refer
// to hands the references over as a TLazyReferenceMap (kuvo_object.h: key ->
// GUIDs in position order), which ResolveLazyReferences turns into object
// references through a resolver. Citations need nothing of their own for it.
//
// Threads: as every model object, one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "model/core/field_description.h"
#include "model/core/owned_object.h"

namespace kuvo {

class TCitation : public TOwnedKuvoObject {
 public:
  // Object class Citation; empty source and comment; publication type 0.
  TCitation();

  std::unique_ptr<TOwnedKuvoObject> NewInstance() const override { return std::make_unique<TCitation>(); }

  // ---- Class ----
  TObjectType GetObjectClass() const override { return TObjectType::Citation; }
  std::span<const int32_t> GetFieldIds() const override;
  int32_t GetStorageRank() const override { return kStorageRankCitation; }
  int32_t GetSTypeId() const override { return Ord(TObjectType::Citation); }
  int32_t Get_I_TYPE() const override { return Ord(TObjectType::Citation) * kTypeIdFactor; }
  // "Reference, Citation".
  std::string GetKindCaption() const override;
  // "Citation".
  std::string GetClassCaption() const override;
  // The source text.
  std::string GetHint() const override { return FSource; }

  // ---- Generic properties ----
  // Text 0 the source, 1 the comment; integer 0 the publication type (a value
  // of the publication-type captions, 0 "Undefined" .. 9); one reference key
  // ("Belongs to"). Any other index raises the base object's
  // no-such-property error.
  int32_t GetIntProperty(int32_t index) const override;
  std::string GetStringProperty(int32_t index) const override;
  void SetIntProperty(int32_t index, int32_t value) override;
  void SetStringProperty(int32_t index, const std::string& text) override;
  int32_t GetStringPropertyCount() const override { return 2; }
  int32_t GetIntPropertyCount() const override { return 1; }
  int32_t GetObjectPropertyCount() const override { return 1; }

  // ---- Persistence ----
  void ReadFromDataSet(IDataSet& dataset) override;
  // The owned object's row; then, unless the citation is a stub, the own
  // columns in the same row. On failure the row is cancelled and the error
  // passes on; the dataset is closed in every case.
  void WriteToDataSet(IDataSet& dataset) override;
  void ReadFromJSON(TJSONObjectSOAdapter& adapter) override;
  void WriteToJSON(TJSONObjectSOAdapter& adapter) override;
  // The inherited copy; from a citation also source, comment and type.
  void Assign(const TKuvoObject* source) override;
  // The owned object's clean-up; then, through the database of the object
  // cache, the citation's history rows are dropped and the state column of
  // its row reset (the row itself stays).
  void DeleteDetailsFromDB() override;

  // ---- Fields as held ----
  const std::string& GetSource() const { return FSource; }
  const std::string& GetComment() const { return FComment; }
  int32_t GetPublicationType() const { return FPublicationType; }

  // The description of the own fields (field_description.h).
  static const TFieldTable<TCitation>& OwnFields();

 private:
  std::string FSource;
  std::string FComment;
  int32_t FPublicationType = 0;
};

// Registers TCitation with the model factory under type id 13.
void RegisterCitationClasses();

}  // namespace kuvo
