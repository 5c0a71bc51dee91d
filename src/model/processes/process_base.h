// TBasicProcess: the documentation and classification part of a process
// data set, the abstract base of TProcess (process.h).
//
// Twelve integer properties (index 0-11) and forty-one texts (index 0-40)
// reached through the indexed property operations of the model object chain:
//   integers  0 year, 1 LCWE year, 2 process type, 3 dynamic flow type,
//             4 reference type, 5 copyright, 6 publication status,
//             7 valid until, 8 LCI principle, 9 coverage, 10 licence type,
//             11 infrastructure process (any value is stored unchanged);
//   texts     0 comment, 1 synonyms, 2 data source, 3 nation, 4 LCC comment,
//             5 LCWE comment, 6 graphic, 7 dynamic-flow comment, 8 access
//             restrictions, 9 treatment standards, 10 mix types,
//             11 additions, 12-17 ..., 18 the flow-diagram file names (a
//             list; as a text one name a line), 19-35 ..., 36 the review
//             record's stored text, 37-40 ... (see kProcessTextKeys).
// Setters trim trailing blanks and control characters; readers of stored
// forms take texts as they are.
//
// Forms handled here: the xProzesse row (the columns of the two tables
// above, after the owned object's columns) and the JSON keys (after the
// parametrised object's). The model-stream lines belong to TProcess. A stub
// keeps only its base data: Assign and WriteToDataSet leave these fields
// alone for it.
//
// Ownership: the object owns its flow-diagram list. Threads: the model's one
// thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/params/parametrized_object.h"

namespace kuvo {

inline constexpr int32_t kProcessIntPropertyCount = 12;
inline constexpr int32_t kProcessStringPropertyCount = 41;
inline constexpr int32_t kProcessObjectPropertyCount = 18;

// Indexes of the properties that the process reads itself.
inline constexpr int32_t kProcYear = 0;
inline constexpr int32_t kProcLCWEYear = 1;
inline constexpr int32_t kProcType = 2;
inline constexpr int32_t kProcDynamicFlowType = 3;
inline constexpr int32_t kProcComment = 0;
inline constexpr int32_t kProcSynonyms = 1;
inline constexpr int32_t kProcDataSource = 2;
inline constexpr int32_t kProcNation = 3;
inline constexpr int32_t kProcLCCComment = 4;
inline constexpr int32_t kProcLCWEComment = 5;
inline constexpr int32_t kProcGraphic = 6;
inline constexpr int32_t kProcDynamicFlowComment = 7;
inline constexpr int32_t kProcTreatmentStandards = 9;
inline constexpr int32_t kProcMixTypes = 10;
inline constexpr int32_t kProcAdditions = 11;
inline constexpr int32_t kProcGeoRestrictions = 15;
inline constexpr int32_t kProcFlowDiagrams = 18;
inline constexpr int32_t kProcReview = 36;

// JSON keys and xProzesse field ids of the integers, by index.
extern const std::array<std::string_view, kProcessIntPropertyCount> kProcessIntKeys;
extern const std::array<int32_t, kProcessIntPropertyCount> kProcessIntFieldIds;
// JSON keys and field ids of the texts, by index (index 36 has no key of
// its own: it is written as "reviews").
extern const std::array<std::string_view, kProcessStringPropertyCount> kProcessTextKeys;
extern const std::array<int32_t, kProcessStringPropertyCount> kProcessTextFieldIds;

class TBasicProcess : public TParametrizedKuvoObject {
 public:
  // The parametrised object's defaults, the integers 0, the texts empty, an
  // empty flow-diagram list.
  TBasicProcess();
  ~TBasicProcess() override;

  // ---- Indexed properties ----

  // Other indexes go to the base (which raises).
  int32_t GetIntProperty(int32_t index) const override;
  std::string GetStringProperty(int32_t index) const override;
  // Stored unchecked.
  void SetIntProperty(int32_t index, int32_t value) override;
  // Right-trimmed; index 18 replaces the list's lines by the text's lines.
  void SetStringProperty(int32_t index, const std::string& text) override;
  int32_t GetStringPropertyCount() const override { return kProcessStringPropertyCount; }
  int32_t GetIntPropertyCount() const override { return kProcessIntPropertyCount; }
  int32_t GetObjectPropertyCount() const override { return kProcessObjectPropertyCount; }

  // The flow-diagram file names (paths, macros allowed), in list order.
  const std::vector<std::string>& GetFlowDiagrams() const { return FFlowDiagrams; }
  std::vector<std::string>& GetFlowDiagrams() { return FFlowDiagrams; }

  // ---- Forms and copy ----

  void Assign(const TKuvoObject* source) override;
  void ReadFromDataSet(IDataSet& dataset) override;
  void WriteToDataSet(IDataSet& dataset) override;
  void ReadFromJSON(TJSONObjectSOAdapter& adapter) override;
  void WriteToJSON(TJSONObjectSOAdapter& adapter) override;

  // ---- Hooks introduced here ----

  // The last step of ReadFromJSON; empty here.
  virtual void ReadJSONHook(TJSONObjectSOAdapter& adapter) {}
  // Called by the process while it resolves its references; empty here.
  virtual void RelinkHook() {}

 protected:
  std::array<int32_t, kProcessIntPropertyCount> FInts{};
  // Index 18 stays empty here; the list holds it.
  std::array<std::string, kProcessStringPropertyCount> FTexts;
  std::vector<std::string> FFlowDiagrams;

 private:
  void SetFlowDiagramText(std::string_view text);
  std::string GetFlowDiagramText() const;
};

}  // namespace kuvo
