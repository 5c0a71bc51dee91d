// Life-cycle costs of flows: the three cost kinds, their formulas, their
// stored forms and the savers of their rows.
#include "model/processes/flow_lcc.h"

#include <array>
#include <exception>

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
  static constexpr int32_t Kind = kCostKindFlow;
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
  static constexpr int32_t Kind = kCostKindMachine;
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
  static constexpr int32_t Kind = kCostKindPersonnel;
  static constexpr std::string_view ObjectType = "PersonnelCost";
  static constexpr std::string_view Caption = kPersonnelCostsCaption;
  static constexpr TKuvoDBTables Table = TKuvoDBTables::zdbtPersCost;
  static constexpr int32_t KeyField = fid::xPersCost_xF_ID;
  static constexpr std::array<std::string_view, 13> LineOrder = {
      "total",         "overheadRatio", "overheadCost", "directPersCost", "wages",
      "grosSalary",    "socialSecurity", "otherSocials", "dailyWorking",  "workingDays",
      "holiday",       "vacation",      "absentDays"};
};

// ---- The field tables ----

// An input value: copied, and compared within the model's relative tolerance
// under the kind's caption alone.
template <class T, class C>
TFieldDescription<T> InputField(std::string_view name, double C::*member, int32_t column) {
  return TFieldTable<T>::Float(name, member).Json(name).Column(column).Copy().CompareSilent().CompareTolerant();
}

// A derived value, or the direct cost: copied, never compared.
template <class T, class C>
TFieldDescription<T> UncomparedField(std::string_view name, double C::*member, int32_t column) {
  return TFieldTable<T>::Float(name, member).Json(name).Column(column).Copy();
}

// ---- The savers: one row per flow in the kind's table ----

// The row-synchronising saver over one cost object. The flow id is the
// table's key, so the one entry (the saving cost object) matches any stored
// row of the flow: that row is rewritten, or a row is appended.
template <class T>
class TCostSave final : public TSaveSomething<TCost*, TCost> {
 public:
  TCostSave(TCost& cost, TDatabaseInfoBase& store, int32_t flow_id)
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

// ---------------------------------------------------------------- TCostKind

template <class T>
void TCostKind<T>::CalcTotal() {
  FTotal = FUnitCost * (1 + FOverheadRatio / 100);
}

template <class T>
void TCostKind<T>::CalcOverheadRatio() {
  FOverheadRatio = FDirectCost != 0 ? FOverheadCost / FDirectCost * 100 : 0;
  CalcTotal();
}

template <class T>
void TCostKind<T>::SetOverheadCost(double value) {
  if (value == FOverheadCost) return;
  FOverheadCost = value;
  CalcOverheadRatio();
}

template <class T>
void TCostKind<T>::SetDirectCost(double value) {
  if (value == FDirectCost) return;
  FDirectCost = value;
  CalcOverheadRatio();
}

template <class T>
int32_t TCostKind<T>::GetKind() const {
  return TCostTraits<T>::Kind;
}

template <class T>
void TCostKind<T>::SaveToDatabase(TDatabaseInfoBase& store, int32_t flow_id) {
  TCostSave<T> saver(*this, store, flow_id);
  saver.Execute();
}

template <class T>
void TCostKind<T>::WriteToJSON(TJSONObjectSOAdapter& adapter) const {
  adapter.SetString(kObjectTypeKey, TCostTraits<T>::ObjectType);
  WriteFieldsToJSON(T::Fields(), Self(), adapter);
}

template <class T>
void TCostKind<T>::ReadFromJSON(TJSONObjectSOAdapter& adapter) {
  ReadFieldsFromJSON(T::Fields(), Self(), adapter);
}

template <class T>
void TCostKind<T>::Assign(const TCost& other) {
  const auto* source = dynamic_cast<const T*>(&other);
  if (source == nullptr || source == this) return;
  CopyFields(T::Fields(), Self(), *source);
}

template <class T>
std::unique_ptr<TFlowCostBase> TCostKind<T>::Clone() const {
  auto copy = std::make_unique<T>();
  copy->Assign(*this);
  return copy;
}

template <class T>
std::string TCostKind<T>::WriteToText() const {
  std::string line = IntToText(GetKind());
  for (std::string_view name : TCostTraits<T>::LineOrder) {
    line += ',';
    line += QuoteField(FloatToText(T::Fields().Find(name)->Get(Self()).Float));
  }
  return line;
}

// Missing fields at the end of the line read as 0.
template <class T>
void TCostKind<T>::ReadFromText(const std::string& line, size_t pos) {
  for (std::string_view name : TCostTraits<T>::LineOrder)
    T::Fields().Find(name)->Set(Self(), TFieldValue::OfFloat(GetNextFloatField(line, pos)));
}

template <class T>
void TCostKind<T>::CompareTo(const TFlowCostBase* other, TKuvoChangeReport& report) const {
  const auto* same_kind = dynamic_cast<const T*>(other);
  if (same_kind != nullptr && CompareFields(T::Fields(), Self(), *same_kind).empty()) return;
  report.GetDetails().AddChangedDetail(std::string(TCostTraits<T>::Caption));
  report.FDataChanged = true;
}

template <class T>
void TCostKind<T>::ReadFromDataset(IDataSet& dataset) {
  WithOpenDataSet(dataset, [&] {
    ReadFieldsFromRow(T::Fields(), Self(), dataset);
  });
}

template <class T>
void TCostKind<T>::WriteToDataset(IDataSet& dataset) {
  WithRowWrite(dataset, [&] {
    dataset.BeforeWrite();
    dataset.Edit();
    WriteFieldsToRow(T::Fields(), Self(), dataset);
    dataset.Post();
  });
}

template class TCostKind<TFlowCost>;
template class TCostKind<TMachCost>;
template class TCostKind<TPersCost>;

// ---------------------------------------------------------------- TFlowCost

const TFieldTable<TFlowCost>& TFlowCost::Fields() {
  using T = TFlowCost;
  static const TFieldTable<T> table{
      UncomparedField<T>("price", &T::FUnitCost, fid::xFlowCost_xEinstPreis),
      InputField<T>("overheadRatio", &T::FOverheadRatio, fid::xFlowCost_xGKZuschlag),
      UncomparedField<T>("total", &T::FTotal, fid::xFlowCost_xGesamt),
      InputField<T>("purchasePrice", &T::FPurchasePrice, fid::xFlowCost_xEKPreis),
      InputField<T>("freightCharges", &T::FFreightCharges, fid::xFlowCost_xFracht),
      InputField<T>("packageCost", &T::FPackageCost, fid::xFlowCost_xVerpackung),
      InputField<T>("insurance", &T::FInsurance, fid::xFlowCost_xVersicherung),
      InputField<T>("discount", &T::FDiscount, fid::xFlowCost_xNachlass),
      InputField<T>("overheadCost", &T::FOverheadCost, fid::xFlowCost_xGemeinkosten),
      UncomparedField<T>("directFlowCost", &T::FDirectCost, fid::xFlowCost_xEinzelkosten),
  };
  return table;
}

void TFlowCost::CalcPrice() {
  FUnitCost = FPurchasePrice + FFreightCharges + FPackageCost + FInsurance - FDiscount;
  CalcTotal();
}

void TFlowCost::SetPrice(double value) {
  if (value == FUnitCost) return;
  FUnitCost = value;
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

bool TFlowCost::IsEmpty() const {
  for (const auto& field : Fields())
    if (field.Get(*this).Float != 0) return false;
  return true;
}

bool TFlowCost::Scale(double factor) {
  SetDirectFlowCost(FDirectCost * factor);
  SetDiscount(FDiscount * factor);
  SetFreightCharges(FFreightCharges * factor);
  SetInsurance(FInsurance * factor);
  SetOverheadCost(FOverheadCost * factor);
  SetPackageCost(FPackageCost * factor);
  SetPurchasePrice(FPurchasePrice * factor);
  return true;
}

// ---------------------------------------------------------------- TMachCost

const TFieldTable<TMachCost>& TMachCost::Fields() {
  using T = TMachCost;
  static const TFieldTable<T> table{
      UncomparedField<T>("machRate", &T::FUnitCost, fid::xMachCost_xMSatz),
      InputField<T>("replacement", &T::FReplacement, fid::xMachCost_xMBeschaff),
      InputField<T>("calcInterest", &T::FCalcInterest, fid::xMachCost_xZins),
      InputField<T>("lifetime", &T::FLifetime, fid::xMachCost_xNutzdauer),
      InputField<T>("maintainance", &T::FMaintainance, fid::xMachCost_xInstHalt),
      InputField<T>("nominalTime", &T::FNominalTime, fid::xMachCost_xSollStd),
      InputField<T>("toolCost", &T::FToolCost, fid::xMachCost_xWKosten),
      InputField<T>("rentCharge", &T::FRentCharge, fid::xMachCost_xRaumkosten),
      InputField<T>("overheadRatio", &T::FOverheadRatio, fid::xMachCost_xGKZuschlag),
      UncomparedField<T>("total", &T::FTotal, fid::xMachCost_xGesamt),
      InputField<T>("overheadCost", &T::FOverheadCost, fid::xMachCost_xGemeinkosten),
      UncomparedField<T>("directMachCost", &T::FDirectCost, fid::xMachCost_xEinzelkosten),
  };
  return table;
}

void TMachCost::CalcMachRate() {
  if (FLifetime == 0 || FNominalTime == 0) {
    AppendToMessageLog(std::string(kMachRateZeroDivisorText));
    FUnitCost = 0;
  } else {
    FUnitCost = FReplacement / FNominalTime * (1 / FLifetime + FMaintainance / 100 + FCalcInterest / 200) +
                FRentCharge * 12 / FNominalTime + FToolCost;
  }
  CalcTotal();
}

void TMachCost::SetMachRate(double value) {
  if (value == FUnitCost) return;
  constexpr double kDefaultNominalTime = 1500;
  FUnitCost = value;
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

bool TMachCost::Scale(double factor) {
  SetDirectMachCost(FDirectCost * factor);
  SetOverheadCost(FOverheadCost * factor);
  SetReplacement(FReplacement * factor);
  SetRentCharge(FRentCharge * factor);
  SetToolCost(FToolCost * factor);
  return true;
}

// ---------------------------------------------------------------- TPersCost

const TFieldTable<TPersCost>& TPersCost::Fields() {
  using T = TPersCost;
  static const TFieldTable<T> table{
      UncomparedField<T>("wages", &T::FUnitCost, fid::xPersCost_xStdLohn),
      InputField<T>("grosSalary", &T::FGrosSalary, fid::xPersCost_xBrutto),
      InputField<T>("socialSecurity", &T::FSocialSecurity, fid::xPersCost_xSozVers),
      InputField<T>("otherSocials", &T::FOtherSocials, fid::xPersCost_xAndereSoz),
      InputField<T>("dailyWorking", &T::FDailyWorking, fid::xPersCost_xArbZeit),
      InputField<T>("workingDays", &T::FWorkingDays, fid::xPersCost_xATproW),
      InputField<T>("holiday", &T::FHoliday, fid::xPersCost_xFeiertage),
      InputField<T>("vacation", &T::FVacation, fid::xPersCost_xFerien),
      InputField<T>("absentDays", &T::FAbsentDays, fid::xPersCost_xSFehl),
      InputField<T>("overheadRatio", &T::FOverheadRatio, fid::xPersCost_xGKZuschlag),
      UncomparedField<T>("total", &T::FTotal, fid::xPersCost_xGesamt),
      InputField<T>("overheadCost", &T::FOverheadCost, fid::xPersCost_xGemeinkosten),
      UncomparedField<T>("directPersCost", &T::FDirectCost, fid::xPersCost_xEinzelkosten),
  };
  return table;
}

void TPersCost::CalcWages() {
  constexpr double kWeeksPerYear = 52;
  const double hours = FDailyWorking * (FWorkingDays * kWeeksPerYear - FHoliday - FVacation - FAbsentDays);
  if (hours == 0) {
    AppendToMessageLog(std::string(kWagesZeroDivisorText));
    FUnitCost = 0;
  } else {
    FUnitCost = (FGrosSalary + FSocialSecurity + FOtherSocials) / hours;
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

bool TPersCost::Scale(double factor) {
  SetDirectPersCost(FDirectCost * factor);
  SetOverheadCost(FOverheadCost * factor);
  SetGrosSalary(FGrosSalary * factor);
  SetOtherSocials(FOtherSocials * factor);
  SetSocialSecurity(FSocialSecurity * factor);
  return true;
}

}  // namespace kuvo
