// Data quality indicators (TDQI): stored model objects of kind 9
// ("QualityIndicator") with a numeric valuation and a description. Processes
// and their exchanges refer to them; users see them as "Quality indicators".
//
// Forms (the inherited ones first, then the indicator's own):
//   row     xDQ: the twelve common columns, 172 xBewertung (the valuation),
//           175 xBeschreibung (the description, trailing white space removed
//           on reading);
//   JSON    "valuation" (number) and "description" (string) after the keys
//           of the owned object. Reading also takes a "valuation" written as
//           a text with "." as decimal mark; a text that is no number raises
//           EConvertError. Missing or of another kind: 0 and empty;
//   stream  after the inherited lines (nothing more for a stub): a line with
//           the valuation (general number form) and the number n of
//           description lines, then one quoted line per description line.
//           Reading joins the lines with CR LF through SetStringProperty(0),
//           which removes trailing white space each time: empty description
//           lines and trailing blanks of lines are not kept.
//
// A change of the valuation is a data change of the indicator: the
// comparison adds the line "Value" with both valuations in the display
// pattern of the program setting PrecisionFmt.
//
// Ownership and threads: as every owned model object (owned_object.h).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "foundation/translation.h"
#include "model/core/field_description.h"
#include "model/core/owned_object.h"

namespace kuvo {

class TKuvoFileStream;

// The string-table texts of the indicator.
extern const TResStringRec SDQIKindCaption;   // "Quality indicators"
extern const TResStringRec SDQINoStatement;   // "No statement"
extern const TResStringRec SDQIValueCaption;  // "Value"

// The display pattern of the program setting PrecisionFmt ("%.3g" by default).
// Reads the process-wide program settings (main thread only).
std::string CurrentPrecisionFmt();

class TDQI : public TOwnedKuvoObject {
 public:
  // The inherited defaults, object class 9, valuation 0, empty description.
  TDQI();

  std::unique_ptr<TOwnedKuvoObject> NewInstance() const override { return std::make_unique<TDQI>(); }

  // ---- Class constants ----
  TObjectType GetObjectClass() const override { return TObjectType::QualityIndicator; }
  std::span<const int32_t> GetFieldIds() const override;
  int32_t GetStorageRank() const override { return kStorageRankQualityIndicator; }
  int32_t GetSTypeId() const override { return Ord(TObjectType::QualityIndicator); }
  int32_t Get_I_TYPE() const override { return Ord(TObjectType::QualityIndicator) * kTypeIdFactor; }
  // "Quality indicators".
  std::string GetKindCaption() const override;
  std::string GetClassCaption() const override { return "DataQualityIndicator"; }

  // ---- Indexed text property 0: the description ----
  // Other indexes raise the base's "No such property %d in class %s".
  std::string GetStringProperty(int32_t index) const override;
  // 0: the description becomes the text with trailing white space removed.
  // Other indexes raise the base's "No Such property %d in class %s".
  void SetStringProperty(int32_t index, const std::string& text) override;
  int32_t GetStringPropertyCount() const override { return 1; }

  // ---- Persistent forms (see the top of the file) ----
  void ReadFromDataSet(IDataSet& dataset) override;
  // The inherited row, then (not for a stub) the valuation and the
  // description in the same row, posted once. On failure the row is
  // cancelled, the dataset closed and the error passed on.
  void WriteToDataSet(IDataSet& dataset) override;
  void ReadFromJSON(TJSONObjectSOAdapter& adapter) override;
  void WriteToJSON(TJSONObjectSOAdapter& adapter) override;
  void WriteToStream(TKuvoFileStream& stream) override;
  void ReadFromStream(const std::string& first_line, TKuvoFileStream& stream) override;

  // The inherited copy; from another indicator also valuation and description.
  void Assign(const TKuvoObject* source) override;
  // The inherited comparison; then a valuation that differs (beyond the
  // model's relative tolerance) is a data change with the line "Value", old
  // and new valuation in the pattern of PrecisionFmt.
  void CompareTo(const TKuvoObject& other, TKuvoChangeReport& report) const override;
  // The same with the display pattern given (tests, callers that hold it).
  void CompareTo(const TKuvoObject& other, TKuvoChangeReport& report, std::string_view precision_fmt) const;
  // The inherited clean-up; then, through the database of the object cache,
  // the history rows of the indicator (by GUID) are dropped and the state
  // column of its xDQ row is reset to 0; the row stays. Nothing more without
  // a cache or database; raises when the database cannot be reached.
  void DeleteDetailsFromDB() override;
  // The description with every CR LF replaced by one blank.
  std::string GetHint() const override;

  // The text form: the name.
  std::string ToString() const { return GetName(); }
  // The indicator's text, or "No statement" when there is none; processes
  // use it for the texts of their change reports.
  static std::string ObjectTextOrDefault(const TDQI* indicator);

  double GetValuation() const { return FValuation; }
  void SetValuation(double value) { FValuation = value; }
  const std::string& GetDescription() const { return FDescription; }
  // Takes the text as it is (SetStringProperty(0) trims).
  void SetDescription(std::string text) { FDescription = std::move(text); }

  // The indicator's own fields (field_description.h).
  static const TFieldTable<TDQI>& OwnFields();

 private:
  // The valuation part of CompareTo; without a pattern the program
  // setting is read, and only when a line is written.
  void CompareValuation(const TKuvoObject& other, TKuvoChangeReport& report,
                        const std::string_view* precision_fmt) const;

  double FValuation = 0;
  std::string FDescription;
};

}  // namespace kuvo
