// Life-cycle costs of flows: the three cost kinds, their formulas, their
// stored forms and the savers of their rows.
#include "model/processes/flow_lcc.h"

#include <array>
#include <exception>

#include "foundation/debug_log.h"
#include "foundation/json_adapter.h"
#include "foundation/kuvo_file_stream.h"
#include "foundation/messages.h"
#include "foundation/number_text.h"
#include "foundation/stream_fields.h"
#include "model/core/change_report.h"
#include "storage/database_info.h"
#include "storage/dataset_wrapper.h"
#include "storage/declared_schema_fields.h"
#include "storage/field_constraint.h"
#include "storage/row_saver.h"

namespace kuvo {

namespace {

constexpr std::string_view kObjectTypeKey = "@objectType";

// What differs between the three kinds beyond their field tables.
template <class T>
struct TCostTraits;

template <>
struct TCostTraits<TFlowCost> {
  static constexpr std::string_view ObjectType = "FlowCost";
  static constexpr std::string_view Caption = kFlowCostsCaption;
  static constexpr TKuvoDBTables Table = TKuvoDBTables::zdbtFlowCost;
  static constexpr int32_t KeyField = fid::xFlowCost_xF_ID;
  // The values of the text line after the kind code (fields named by their JSON keys).
  static constexpr std::array<std::string_view, 10> LineOrder = {
      "price",     "total",    "purchasePrice", "freightCharges", "packageCost",
      "insurance", "discount", "overheadRatio", "overheadCost",   "directFlowCost"};
};

template <>
struct TCostTraits<TMachCost> {
  static constexpr std::string_view ObjectType = "MachineCost";
  static constexpr std::string_view Caption = kMachineCostsCaption;
  static constexpr TKuvoDBTables Table = TKuvoDBTables::zdbtMachCost;
  static constexpr int32_t KeyField = fid::xMachCost_xF_ID;
  static constexpr std::array<std::string_view, 12> LineOrder = {
      "total",        "overheadRatio", "overheadCost", "directMachCost", "machRate",  "replacement",
      "calcInterest", "lifetime",      "maintainance", "nominalTime",    "toolCost",  "rentCharge"};
};

template <>
struct TCostTraits<TPersCost> {
  static constexpr std::string_view ObjectType = "PersonnelCost";
  static constexpr std::string_view Caption = kPersonnelCostsCaption;
  static constexpr TKuvoDBTables Table = TKuvoDBTables::zdbtPersCost;
  static constexpr int32_t KeyField = fid::xPersCost_xF_ID;
  static constexpr std::array<std::string_view, 13> LineOrder = {
      "total",         "overheadRatio", "overheadCost", "directPersCost", "wages",
      "grosSalary",    "socialSecurity", "otherSocials", "dailyWorking",  "workingDays",
      "holiday",       "vacation",      "absentDays"};
};

// total = value * (1 + ratio / 100).
double WithOverhead(double value, double overhead_ratio) { return value * (1 + overhead_ratio / 100); }

// overhead / direct * 100, 0 when the direct cost is 0.
double OverheadRatioOf(double overhead_cost, double direct_cost) {
  return direct_cost != 0 ? overhead_cost / direct_cost * 100 : 0;
}

// ---- The common forms, over a kind's field table ----

template <class T>
void WriteCostJSON(const T& cost, TJSONObjectSOAdapter& adapter) {
  adapter.SetString(kObjectTypeKey, TCostTraits<T>::ObjectType);
  WriteFieldsToJSON(T::Fields(), cost, adapter);
}

template <class T>
std::string CostTextLine(const T& cost) {
  std::string line = IntToText(cost.GetKind());
  for (std::string_view name : TCostTraits<T>::LineOrder) {
    const auto* field = T::Fields().Find(name);
    line += ',';
    line += QuoteField(FloatToText(field->Get(cost).Float));
  }
  return line;
}

// Missing fields at the end of the line read as 0.
template <class T>
void ReadCostTextLine(T& cost, std::string_view line, size_t pos) {
  for (std::string_view name : TCostTraits<T>::LineOrder) {
    const auto* field = T::Fields().Find(name);
    field->Set(cost, TFieldValue::OfFloat(GetNextFloatField(line, pos)));
  }
}

template <class T>
void ReadCostRow(T& cost, IDataSet& dataset) {
  dataset.Open();
  try {
    ReadFieldsFromRow(T::Fields(), cost, dataset);
  } catch (...) {
    WhileFailing([&] { dataset.Close(); });
    throw;
  }
  dataset.Close();
}

template <class T>
void WriteCostRow(const T& cost, IDataSet& dataset) {
  dataset.Open();
  try {
    dataset.BeforeWrite();
    dataset.Edit();
    WriteFieldsToRow(T::Fields(), cost, dataset);
    dataset.Post();
  } catch (...) {
    WhileFailing([&] { dataset.Cancel(); });
    WhileFailing([&] { dataset.Close(); });
    throw;
  }
  dataset.Close();
}

template <class T>
void CompareCosts(const T& cost, const TFlowCostBase* other, TKuvoChangeReport& report) {
  const auto* same_kind = dynamic_cast<const T*>(other);
  if (same_kind != nullptr && CompareFields(T::Fields(), cost, *same_kind).empty()) return;
  report.GetDetails().AddChangedDetail(std::string(TCostTraits<T>::Caption));
  report.FDataChanged = true;
}

// ---- The savers: one row per flow in the kind's table ----

// The row-synchronising saver over one cost object. The flow id is the
// table's key, so the one entry (the saving cost object) matches any stored
// row of the flow: that row is rewritten, or a row is appended.
template <class T>
class TCostSave final : public TSaveSomething<TCost*, TCost> {
 public:
  TCostSave(T& cost, TDatabaseInfoBase& store, int32_t flow_id)
      : TSaveSomething(cost, store), FFlowId(flow_id) {}

 protected:
  IDataFieldConstraintPtr CreateRowConstraint(TCost* const& entry) override {
    return CreateEqualsConstraint(TCostTraits<T>::KeyField, FFlowId);
  }
  IDataSetPtr OpenOwnerRows() override { return OpenRowsOfOwner(TCostTraits<T>::KeyField, FFlowId); }
  TKuvoDBTables GetTable() const override { return TCostTraits<T>::Table; }
  TEntryComparer MyComparer() const override {
    return [](TCost* const&, TCost* const&) { return 0; };
  }
  void CollectEntries() override { ClassifyEntry(&FWhoSaves); }
  // Stored rows are read into one scratch object of the kind, made for the
  // run; it only stands for "a stored row".
  TCost* ReadRowKey(IDataSet& data_set) override {
    if (FStoredRow == nullptr) FStoredRow = std::make_unique<T>();
    FStoredRow->ReadFromDataSet(data_set);
    return FStoredRow.get();
  }
  void WriteRow(IDataSet& data_set, TCost* const& entry) override {
    data_set.SetAsInteger(TCostTraits<T>::KeyField, FFlowId);
    entry->WriteToDataSet(data_set);
  }

 private:
  int32_t FFlowId;
  std::unique_ptr<T> FStoredRow;
};

template <class T>
void SaveCost(T& cost, TDatabaseInfoBase& store, int32_t flow_id) {
  TCostSave<T> saver(cost, store, flow_id);
  saver.Execute();
}

// Copies every value of `other` when it is of kind T and not `cost`.
template <class T>
void AssignCost(T& cost, const TCost& other) {
  const auto* source = dynamic_cast<const T*>(&other);
  if (source == nullptr || source == &cost) return;
  CopyFields(T::Fields(), cost, *source);
}

}  // namespace

// ---------------------------------------------------------------- factories

std::unique_ptr<TCost> CreateCostOfKind(int32_t kind) {
  switch (kind) {
    case kCostKindFlow:
      return std::make_unique<TFlowCost>();
    case kCostKindMachine:
      return std::make_unique<TMachCost>();
    case kCostKindPersonnel:
      return std::make_unique<TPersCost>();
    default:
      return nullptr;
  }
}

// ---------------------------------------------------------------- TCost

void TCost::WriteToText(TKuvoFileStream& stream) const { stream.WriteLine(WriteToText()); }

void TCost::ReadFromText(std::string_view line) {
  size_t pos = 0;
  GetNextField(line, pos);  // the kind code
  ReadFromText(std::string(line), pos);
}

// ---------------------------------------------------------------- TFlowCost

const TFieldTable<TFlowCost>& TFlowCost::Fields() {
  using F = TFieldTable<TFlowCost>;
  static const F table{
      F::Float("price", &TFlowCost::FPrice).Json("price").Column(fid::xFlowCost_xEinstPreis).Copy(),
      F::Float("overheadRatio", &TFlowCost::FOverheadRatio)
          .Json("overheadRatio").Column(fid::xFlowCost_xGKZuschlag).Copy().CompareSilent().CompareTolerant(),
      F::Float("total", &TFlowCost::FTotal).Json("total").Column(fid::xFlowCost_xGesamt).Copy(),
      F::Float("purchasePrice", &TFlowCost::FPurchasePrice)
          .Json("purchasePrice").Column(fid::xFlowCost_xEKPreis).Copy().CompareSilent().CompareTolerant(),
      F::Float("freightCharges", &TFlowCost::FFreightCharges)
          .Json("freightCharges").Column(fid::xFlowCost_xFracht).Copy().CompareSilent().CompareTolerant(),
      F::Float("packageCost", &TFlowCost::FPackageCost)
          .Json("packageCost").Column(fid::xFlowCost_xVerpackung).Copy().CompareSilent().CompareTolerant(),
      F::Float("insurance", &TFlowCost::FInsurance)
          .Json("insurance").Column(fid::xFlowCost_xVersicherung).Copy().CompareSilent().CompareTolerant(),
      F::Float("discount", &TFlowCost::FDiscount)
          .Json("discount").Column(fid::xFlowCost_xNachlass).Copy().CompareSilent().CompareTolerant(),
      F::Float("overheadCost", &TFlowCost::FOverheadCost)
          .Json("overheadCost").Column(fid::xFlowCost_xGemeinkosten).Copy().CompareSilent().CompareTolerant(),
      F::Float("directFlowCost", &TFlowCost::FDirectFlowCost)
          .Json("directFlowCost").Column(fid::xFlowCost_xEinzelkosten).Copy(),
  };
  return table;
}

void TFlowCost::CalcPrice() {
  FPrice = FPurchasePrice + FFreightCharges + FPackageCost + FInsurance - FDiscount;
  CalcTotal();
}

void TFlowCost::CalcTotal() { FTotal = WithOverhead(FPrice, FOverheadRatio); }

void TFlowCost::SetPrice(double value) {
  if (value == FPrice) return;
  FPrice = value;
  FPurchasePrice = value;
  FFreightCharges = 0;
  FPackageCost = 0;
  FInsurance = 0;
  FDiscount = 0;
  CalcTotal();
}

void TFlowCost::SetTotal(double value) {
  if (value == FTotal) return;
  const double divisor = 1 + FOverheadRatio / 100;
  if (divisor == 0) {
    AppendToMessageLog(std::string(kPriceZeroDivisorText));
    SetPrice(0);
    FTotal = 0;
    return;
  }
  SetPrice(value / divisor);
}

void TFlowCost::SetPurchasePrice(double value) {
  if (value == FPurchasePrice) return;
  FPurchasePrice = value;
  CalcPrice();
}

void TFlowCost::SetFreightCharges(double value) {
  if (value == FFreightCharges) return;
  FFreightCharges = value;
  CalcPrice();
}

void TFlowCost::SetPackageCost(double value) {
  if (value == FPackageCost) return;
  FPackageCost = value;
  CalcPrice();
}

void TFlowCost::SetInsurance(double value) {
  if (value == FInsurance) return;
  FInsurance = value;
  CalcPrice();
}

void TFlowCost::SetDiscount(double value) {
  if (value == FDiscount) return;
  FDiscount = value;
  CalcPrice();
}

void TFlowCost::SetOverheadCost(double value) {
  if (value == FOverheadCost) return;
  FOverheadCost = value;
  FOverheadRatio = OverheadRatioOf(FOverheadCost, FDirectFlowCost);
  CalcTotal();
}

void TFlowCost::SetDirectFlowCost(double value) {
  if (value == FDirectFlowCost) return;
  FDirectFlowCost = value;
  FOverheadRatio = OverheadRatioOf(FOverheadCost, FDirectFlowCost);
  CalcTotal();
}

bool TFlowCost::IsEmpty() const {
  for (const auto& field : Fields())
    if (field.Get(*this).Float != 0) return false;
  return true;
}

bool TFlowCost::Scale(double factor) {
  SetDirectFlowCost(FDirectFlowCost * factor);
  SetDiscount(FDiscount * factor);
  SetFreightCharges(FFreightCharges * factor);
  SetInsurance(FInsurance * factor);
  SetOverheadCost(FOverheadCost * factor);
  SetPackageCost(FPackageCost * factor);
  SetPurchasePrice(FPurchasePrice * factor);
  return true;
}

void TFlowCost::SaveToDatabase(TDatabaseInfoBase& store, int32_t flow_id) { SaveCost(*this, store, flow_id); }
void TFlowCost::WriteToJSON(TJSONObjectSOAdapter& adapter) const { WriteCostJSON(*this, adapter); }
void TFlowCost::ReadFromJSON(TJSONObjectSOAdapter& adapter) { ReadFieldsFromJSON(Fields(), *this, adapter); }
void TFlowCost::Assign(const TCost& other) { AssignCost(*this, other); }
std::unique_ptr<TFlowCostBase> TFlowCost::Clone() const {
  auto copy = std::make_unique<TFlowCost>();
  copy->Assign(*this);
  return copy;
}
std::string TFlowCost::WriteToText() const { return CostTextLine(*this); }
void TFlowCost::ReadFromText(const std::string& line, size_t pos) { ReadCostTextLine(*this, line, pos); }
void TFlowCost::CompareTo(const TFlowCostBase* other, TKuvoChangeReport& report) const {
  CompareCosts(*this, other, report);
}
void TFlowCost::ReadFromDataset(IDataSet& dataset) { ReadCostRow(*this, dataset); }
void TFlowCost::WriteToDataset(IDataSet& dataset) { WriteCostRow(*this, dataset); }

// ---------------------------------------------------------------- TMachCost

const TFieldTable<TMachCost>& TMachCost::Fields() {
  using F = TFieldTable<TMachCost>;
  static const F table{
      F::Float("machRate", &TMachCost::FMachRate).Json("machRate").Column(fid::xMachCost_xMSatz).Copy(),
      F::Float("replacement", &TMachCost::FReplacement)
          .Json("replacement").Column(fid::xMachCost_xMBeschaff).Copy().CompareSilent().CompareTolerant(),
      F::Float("calcInterest", &TMachCost::FCalcInterest)
          .Json("calcInterest").Column(fid::xMachCost_xZins).Copy().CompareSilent().CompareTolerant(),
      F::Float("lifetime", &TMachCost::FLifetime)
          .Json("lifetime").Column(fid::xMachCost_xNutzdauer).Copy().CompareSilent().CompareTolerant(),
      F::Float("maintainance", &TMachCost::FMaintainance)
          .Json("maintainance").Column(fid::xMachCost_xInstHalt).Copy().CompareSilent().CompareTolerant(),
      F::Float("nominalTime", &TMachCost::FNominalTime)
          .Json("nominalTime").Column(fid::xMachCost_xSollStd).Copy().CompareSilent().CompareTolerant(),
      F::Float("toolCost", &TMachCost::FToolCost)
          .Json("toolCost").Column(fid::xMachCost_xWKosten).Copy().CompareSilent().CompareTolerant(),
      F::Float("rentCharge", &TMachCost::FRentCharge)
          .Json("rentCharge").Column(fid::xMachCost_xRaumkosten).Copy().CompareSilent().CompareTolerant(),
      F::Float("overheadRatio", &TMachCost::FOverheadRatio)
          .Json("overheadRatio").Column(fid::xMachCost_xGKZuschlag).Copy().CompareSilent().CompareTolerant(),
      F::Float("total", &TMachCost::FTotal).Json("total").Column(fid::xMachCost_xGesamt).Copy(),
      F::Float("overheadCost", &TMachCost::FOverheadCost)
          .Json("overheadCost").Column(fid::xMachCost_xGemeinkosten).Copy().CompareSilent().CompareTolerant(),
      F::Float("directMachCost", &TMachCost::FDirectMachCost)
          .Json("directMachCost").Column(fid::xMachCost_xEinzelkosten).Copy(),
  };
  return table;
}

void TMachCost::CalcTotal() { FTotal = WithOverhead(FMachRate, FOverheadRatio); }

void TMachCost::CalcMachRate() {
  if (FLifetime == 0 || FNominalTime == 0) {
    AppendToMessageLog(std::string(kMachRateZeroDivisorText));
    FMachRate = 0;
  } else {
    FMachRate = FReplacement / FNominalTime * (1 / FLifetime + FMaintainance / 100 + FCalcInterest / 200) +
                FRentCharge * 12 / FNominalTime + FToolCost;
  }
  CalcTotal();
}

void TMachCost::SetMachRate(double value) {
  if (value == FMachRate) return;
  constexpr double kDefaultNominalTime = 1500;
  FMachRate = value;
  FReplacement = value * kDefaultNominalTime;
  FCalcInterest = 0;
  FLifetime = 1;
  FMaintainance = 0;
  FNominalTime = kDefaultNominalTime;
  FToolCost = 0;
  FRentCharge = 0;
  CalcTotal();
}

void TMachCost::SetReplacement(double value) {
  if (value == FReplacement) return;
  FReplacement = value;
  CalcMachRate();
}

void TMachCost::SetRentCharge(double value) {
  if (value == FRentCharge) return;
  FRentCharge = value;
  CalcMachRate();
}

void TMachCost::SetToolCost(double value) {
  if (value == FToolCost) return;
  FToolCost = value;
  CalcMachRate();
}

void TMachCost::SetOverheadCost(double value) {
  if (value == FOverheadCost) return;
  FOverheadCost = value;
  FOverheadRatio = OverheadRatioOf(FOverheadCost, FDirectMachCost);
  CalcTotal();
}

void TMachCost::SetDirectMachCost(double value) {
  if (value == FDirectMachCost) return;
  FDirectMachCost = value;
  FOverheadRatio = OverheadRatioOf(FOverheadCost, FDirectMachCost);
  CalcTotal();
}

bool TMachCost::Scale(double factor) {
  SetDirectMachCost(FDirectMachCost * factor);
  SetOverheadCost(FOverheadCost * factor);
  SetReplacement(FReplacement * factor);
  SetRentCharge(FRentCharge * factor);
  SetToolCost(FToolCost * factor);
  return true;
}

void TMachCost::SaveToDatabase(TDatabaseInfoBase& store, int32_t flow_id) { SaveCost(*this, store, flow_id); }
void TMachCost::WriteToJSON(TJSONObjectSOAdapter& adapter) const { WriteCostJSON(*this, adapter); }
void TMachCost::ReadFromJSON(TJSONObjectSOAdapter& adapter) { ReadFieldsFromJSON(Fields(), *this, adapter); }
void TMachCost::Assign(const TCost& other) { AssignCost(*this, other); }
std::unique_ptr<TFlowCostBase> TMachCost::Clone() const {
  auto copy = std::make_unique<TMachCost>();
  copy->Assign(*this);
  return copy;
}
std::string TMachCost::WriteToText() const { return CostTextLine(*this); }
void TMachCost::ReadFromText(const std::string& line, size_t pos) { ReadCostTextLine(*this, line, pos); }
void TMachCost::CompareTo(const TFlowCostBase* other, TKuvoChangeReport& report) const {
  CompareCosts(*this, other, report);
}
void TMachCost::ReadFromDataset(IDataSet& dataset) { ReadCostRow(*this, dataset); }
void TMachCost::WriteToDataset(IDataSet& dataset) { WriteCostRow(*this, dataset); }

// ---------------------------------------------------------------- TPersCost

const TFieldTable<TPersCost>& TPersCost::Fields() {
  using F = TFieldTable<TPersCost>;
  static const F table{
      F::Float("wages", &TPersCost::FWages).Json("wages").Column(fid::xPersCost_xStdLohn).Copy(),
      F::Float("grosSalary", &TPersCost::FGrosSalary)
          .Json("grosSalary").Column(fid::xPersCost_xBrutto).Copy().CompareSilent().CompareTolerant(),
      F::Float("socialSecurity", &TPersCost::FSocialSecurity)
          .Json("socialSecurity").Column(fid::xPersCost_xSozVers).Copy().CompareSilent().CompareTolerant(),
      F::Float("otherSocials", &TPersCost::FOtherSocials)
          .Json("otherSocials").Column(fid::xPersCost_xAndereSoz).Copy().CompareSilent().CompareTolerant(),
      F::Float("dailyWorking", &TPersCost::FDailyWorking)
          .Json("dailyWorking").Column(fid::xPersCost_xArbZeit).Copy().CompareSilent().CompareTolerant(),
      F::Float("workingDays", &TPersCost::FWorkingDays)
          .Json("workingDays").Column(fid::xPersCost_xATproW).Copy().CompareSilent().CompareTolerant(),
      F::Float("holiday", &TPersCost::FHoliday)
          .Json("holiday").Column(fid::xPersCost_xFeiertage).Copy().CompareSilent().CompareTolerant(),
      F::Float("vacation", &TPersCost::FVacation)
          .Json("vacation").Column(fid::xPersCost_xFerien).Copy().CompareSilent().CompareTolerant(),
      F::Float("absentDays", &TPersCost::FAbsentDays)
          .Json("absentDays").Column(fid::xPersCost_xSFehl).Copy().CompareSilent().CompareTolerant(),
      F::Float("overheadRatio", &TPersCost::FOverheadRatio)
          .Json("overheadRatio").Column(fid::xPersCost_xGKZuschlag).Copy().CompareSilent().CompareTolerant(),
      F::Float("total", &TPersCost::FTotal).Json("total").Column(fid::xPersCost_xGesamt).Copy(),
      F::Float("overheadCost", &TPersCost::FOverheadCost)
          .Json("overheadCost").Column(fid::xPersCost_xGemeinkosten).Copy().CompareSilent().CompareTolerant(),
      F::Float("directPersCost", &TPersCost::FDirectPersCost)
          .Json("directPersCost").Column(fid::xPersCost_xEinzelkosten).Copy(),
  };
  return table;
}

void TPersCost::CalcTotal() { FTotal = WithOverhead(FWages, FOverheadRatio); }

void TPersCost::CalcWages() {
  constexpr double kWeeksPerYear = 52;
  const double hours = FDailyWorking * (FWorkingDays * kWeeksPerYear - FHoliday - FVacation - FAbsentDays);
  if (hours == 0) {
    AppendToMessageLog(std::string(kWagesZeroDivisorText));
    FWages = 0;
  } else {
    FWages = (FGrosSalary + FSocialSecurity + FOtherSocials) / hours;
  }
  CalcTotal();
}

void TPersCost::SetGrosSalary(double value) {
  if (value == FGrosSalary) return;
  FGrosSalary = value;
  CalcWages();
}

void TPersCost::SetSocialSecurity(double value) {
  if (value == FSocialSecurity) return;
  FSocialSecurity = value;
  CalcWages();
}

void TPersCost::SetOtherSocials(double value) {
  if (value == FOtherSocials) return;
  FOtherSocials = value;
  CalcWages();
}

void TPersCost::SetOverheadCost(double value) {
  if (value == FOverheadCost) return;
  FOverheadCost = value;
  FOverheadRatio = OverheadRatioOf(FOverheadCost, FDirectPersCost);
  CalcTotal();
}

void TPersCost::SetDirectPersCost(double value) {
  if (value == FDirectPersCost) return;
  FDirectPersCost = value;
  FOverheadRatio = OverheadRatioOf(FOverheadCost, FDirectPersCost);
  CalcTotal();
}

bool TPersCost::Scale(double factor) {
  SetDirectPersCost(FDirectPersCost * factor);
  SetOverheadCost(FOverheadCost * factor);
  SetGrosSalary(FGrosSalary * factor);
  SetOtherSocials(FOtherSocials * factor);
  SetSocialSecurity(FSocialSecurity * factor);
  return true;
}

void TPersCost::SaveToDatabase(TDatabaseInfoBase& store, int32_t flow_id) { SaveCost(*this, store, flow_id); }
void TPersCost::WriteToJSON(TJSONObjectSOAdapter& adapter) const { WriteCostJSON(*this, adapter); }
void TPersCost::ReadFromJSON(TJSONObjectSOAdapter& adapter) { ReadFieldsFromJSON(Fields(), *this, adapter); }
void TPersCost::Assign(const TCost& other) { AssignCost(*this, other); }
std::unique_ptr<TFlowCostBase> TPersCost::Clone() const {
  auto copy = std::make_unique<TPersCost>();
  copy->Assign(*this);
  return copy;
}
std::string TPersCost::WriteToText() const { return CostTextLine(*this); }
void TPersCost::ReadFromText(const std::string& line, size_t pos) { ReadCostTextLine(*this, line, pos); }
void TPersCost::CompareTo(const TFlowCostBase* other, TKuvoChangeReport& report) const {
  CompareCosts(*this, other, report);
}
void TPersCost::ReadFromDataset(IDataSet& dataset) { ReadCostRow(*this, dataset); }
void TPersCost::WriteToDataset(IDataSet& dataset) { WriteCostRow(*this, dataset); }

}  // namespace kuvo
