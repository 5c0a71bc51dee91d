// Life-cycle costs of flows: what one unit of a flow costs.
//
// A flow carries at most one cost object, of one of three kinds chosen by the
// flow: the purchase cost of an ordinary flow (TFlowCost, kind code 1), the
// hourly rate of a machine (TMachCost, 2) and the hourly wage of personnel
// (TPersCost, 3). Each kind keeps its input values together with the values
// derived from them; the setters of the inputs recompute the derived values
// (price, machine rate, wage, overhead ratio, total). The remaining "plain"
// values (overhead ratio, interest, lifetime, maintenance, nominal time,
// working hours and days) are stored as given and take effect at the next
// recalculation. All money values are plain doubles in the model's currency;
// nothing is rounded.
//
// Stored forms, each carrying the derived values as well; readers take every
// value as stored and never recalculate:
//   JSON    the flow's "cost" object: "@objectType" ("FlowCost",
//           "MachineCost", "PersonnelCost"), then every value as a number
//           under its key, in the order of the field tables (flow_lcc.cpp).
//           A missing key or one that is no number reads as 0.
//   text    one line of the model text stream: the kind code, then the values
//           in the kind's line order, numbers in the general form with '.'.
//           Reading accepts '.' or ',' as decimal mark; an empty, unreadable
//           or missing field gives 0.
//   row     one row of xFlowCost, xMachCost or xPersCost keyed by the flow id
//           (SaveToDatabase runs the kind's row-synchronising saver).
//
// Divisions. The formulas divide by the lifetime and the nominal time (machine
// rate), by the working hours of a year (wage) and by 1 + overhead ratio / 100
// (flow cost from its total). A divisor of 0 never puts an infinity or NaN
// into a stored value: the derived value becomes 0 and a line saying so goes
// to the message log. (The overhead ratio from overhead and direct cost keeps
// its documented rule: 0 when the direct cost is 0, without a log line.)
//
// The processes layer hands the flows a factory of these objects
// (RegisterProcessClasses, register_process_classes.h), through which a flow
// makes its cost object by kind.
//
// Ownership: the flow owns its cost object; Clone hands a new object to the
// caller. Threads: as every model object, one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "model/core/field_description.h"
#include "model/core/kuvo_object.h"
#include "model/flows/flow_base.h"

namespace kuvo {

class TDatabaseInfoBase;
class TJSONObjectSOAdapter;
class TKuvoChangeReport;
class TKuvoFileStream;

// The kind codes of the text line (and of the flow's cost line; 0 = no cost).
inline constexpr int32_t kCostKindNone = 0;
inline constexpr int32_t kCostKindFlow = 1;
inline constexpr int32_t kCostKindMachine = 2;
inline constexpr int32_t kCostKindPersonnel = 3;

// The translatable captions of a cost comparison.
inline constexpr std::string_view kFlowCostsCaption = "Flow costs";
inline constexpr std::string_view kMachineCostsCaption = "Machine costs";
inline constexpr std::string_view kPersonnelCostsCaption = "Personnel costs";

// The message-log lines written instead of dividing by 0.
inline constexpr std::string_view kMachRateZeroDivisorText =
    "Machine costs: the machine hour rate cannot be calculated with a useful life or nominal time of 0; "
    "the rate is set to 0.";
inline constexpr std::string_view kWagesZeroDivisorText =
    "Personnel costs: the hourly wage cannot be calculated with 0 working hours per year; the wage is set to 0.";
inline constexpr std::string_view kPriceZeroDivisorText =
    "Flow costs: the price cannot be derived from the total with an overhead ratio of -100 %; "
    "the price is set to 0.";

// The abstract cost object: the flow's view of it (TFlowCostBase, which the
// flow owns) and the dataset row operations of a model item (TModelBase).
class TCost : public TModelBase, public TFlowCostBase {
 public:
  TCost() = default;
  ~TCost() override = default;

  // ---- The operations of every kind (TFlowCostBase) ----

  // 1, 2 or 3.
  int32_t GetKind() const override = 0;
  // The value that one unit of the flow costs: the kind's total.
  double GetTotal() const override = 0;
  // Writes the cost row of the flow `flow_id` through the kind's saver: the
  // flow's stored row is rewritten, or a row is appended. Runs inside the
  // caller's store transaction; database errors cancel the row and pass on.
  void SaveToDatabase(TDatabaseInfoBase& store, int32_t flow_id) override = 0;
  void WriteToJSON(TJSONObjectSOAdapter& adapter) const override = 0;
  void ReadFromJSON(TJSONObjectSOAdapter& adapter) override = 0;
  // A new object of the same kind with the same values; the caller owns it.
  std::unique_ptr<TFlowCostBase> Clone() const override = 0;
  // The cost line: the kind code and the values, comma-separated.
  std::string WriteToText() const override = 0;
  // Reads the values of a cost line from `pos` on (the position after the
  // kind code).
  void ReadFromText(const std::string& line, size_t pos) override = 0;
  // Multiplies the money inputs by `factor` through their setters, so that
  // the derived values follow; rates, times and days stay. True.
  bool Scale(double factor) override = 0;
  // `other` (nil: no cost object) is the edited state, this the stored one.
  // A different kind, or a compared input that differs beyond the model's
  // relative tolerance, adds one changed-detail line with the kind's caption
  // and sets the report's data-changed flag. Derived values and the direct
  // cost are not compared.
  void CompareTo(const TFlowCostBase* other, TKuvoChangeReport& report) const override = 0;

  // ---- Added here ----

  // Copies every value of `other` when it is of the same kind and not this
  // object; anything else changes nothing.
  virtual void Assign(const TCost& other) = 0;
  // Writes the cost line as one line of the model text stream.
  void WriteToText(TKuvoFileStream& stream) const;
  // Reads a whole cost line; its kind code is skipped (the flow chose the
  // class by it).
  void ReadFromText(std::string_view line);
};

// A new cost object of kind code 1, 2 or 3 with its defaults; nil for any
// other code (0 means "no cost"). The caller owns it.
std::unique_ptr<TCost> CreateCostOfKind(int32_t kind);

// ---- What the three kinds share ----

// One kind of cost; T is the kind's class, whose static Fields() table names
// its values (JSON keys in JSON order, the columns of its table, copy,
// compare). Every kind derives its total from a unit cost (the price, the
// machine hour rate, the hourly wage) and an overhead ratio, which is either
// given as a plain value or derived from an overhead cost and a direct cost.
// The stored forms, copy and comparison run over the kind's field table.
// Instantiated in flow_lcc.cpp for the three kinds below only.
template <class T>
class TCostKind : public TCost {
 public:
  // overheadRatio = overheadCost / direct cost * 100 (0 when the direct cost
  // is 0); total = unit cost * (1 + overheadRatio / 100). Nothing when the
  // value equals the stored one exactly (NaN never counts as equal).
  void SetOverheadCost(double value);
  // Plain value.
  void SetOverheadRatio(double value) { FOverheadRatio = value; }

  double GetOverheadRatio() const { return FOverheadRatio; }
  double GetTotal() const override { return FTotal; }
  double GetOverheadCost() const { return FOverheadCost; }

  int32_t GetKind() const override;
  void SaveToDatabase(TDatabaseInfoBase& store, int32_t flow_id) override;
  void WriteToJSON(TJSONObjectSOAdapter& adapter) const override;
  void ReadFromJSON(TJSONObjectSOAdapter& adapter) override;
  void Assign(const TCost& other) override;
  std::unique_ptr<TFlowCostBase> Clone() const override;
  std::string WriteToText() const override;
  void ReadFromText(const std::string& line, size_t pos) override;
  using TCost::ReadFromText;
  using TCost::WriteToText;
  void CompareTo(const TFlowCostBase* other, TKuvoChangeReport& report) const override;

 protected:
  // Reads (writes) every value of the current row of the kind's table; the
  // key column is the saver's. Writing edits the current row and posts it; a
  // failure cancels the row and passes on.
  void ReadFromDataset(IDataSet& dataset) override;
  void WriteToDataset(IDataSet& dataset) override;

  // The setter of the direct cost under each kind's own name: as
  // SetOverheadCost.
  void SetDirectCost(double value);
  // total = unit cost * (1 + overheadRatio / 100).
  void CalcTotal();
  // overheadRatio = overheadCost / direct cost * 100 (0 when the direct cost
  // is 0), then CalcTotal.
  void CalcOverheadRatio();

  double FUnitCost = 0;
  double FOverheadRatio = 0;
  double FTotal = 0;
  double FOverheadCost = 0;
  double FDirectCost = 0;

 private:
  const T& Self() const { return static_cast<const T&>(*this); }
  T& Self() { return static_cast<T&>(*this); }
};

// ---- The purchase cost of a flow ----

class TFlowCost final : public TCostKind<TFlowCost> {
 public:
  // All ten values 0.
  TFlowCost() = default;

  // ---- Setters with recalculation (nothing when the value equals the
  // stored one exactly; NaN never counts as equal) ----

  // price = purchase price = x, freight = package = insurance = discount = 0,
  // total = x * (1 + overheadRatio / 100).
  void SetPrice(double value);
  // SetPrice(x / (1 + overheadRatio / 100)); an overhead ratio of -100 gives
  // price and total 0 and a message-log line.
  void SetTotal(double value);
  // Each stores the value, then price = purchase price + freight + package +
  // insurance - discount and total = price * (1 + overheadRatio / 100).
  void SetPurchasePrice(double value);
  void SetFreightCharges(double value);
  void SetPackageCost(double value);
  void SetInsurance(double value);
  void SetDiscount(double value);
  // As SetOverheadCost.
  void SetDirectFlowCost(double value) { SetDirectCost(value); }

  double GetPrice() const { return FUnitCost; }
  double GetPurchasePrice() const { return FPurchasePrice; }
  double GetFreightCharges() const { return FFreightCharges; }
  double GetPackageCost() const { return FPackageCost; }
  double GetInsurance() const { return FInsurance; }
  double GetDiscount() const { return FDiscount; }
  double GetDirectFlowCost() const { return FDirectCost; }

  // True when all ten values are exactly 0 (such a cost is dropped by the
  // flow's readers and before a flow is saved).
  bool IsEmpty() const override;
  bool Scale(double factor) override;

  // The values: JSON keys in JSON order, xFlowCost columns, copy, compare.
  static const TFieldTable<TFlowCost>& Fields();

 private:
  void CalcPrice();

  double FPurchasePrice = 0;
  double FFreightCharges = 0;
  double FPackageCost = 0;
  double FInsurance = 0;
  double FDiscount = 0;
};

// ---- The hourly rate of a machine ----

class TMachCost final : public TCostKind<TMachCost> {
 public:
  // Lifetime 1, nominal time 1500, every other value 0.
  TMachCost() = default;

  // machRate = replacement / nominalTime * (1 / lifetime + maintainance / 100
  // + calcInterest / 200) + rentCharge * 12 / nominalTime + toolCost;
  // total = machRate * (1 + overheadRatio / 100). A lifetime or nominal time
  // of 0 gives rate and total 0 and a message-log line.
  void CalcMachRate();
  // machRate = x with the inputs reset so that CalcMachRate gives x again:
  // replacement = x * 1500, nominal time 1500, lifetime 1, interest,
  // maintenance, tool cost and rent 0; total follows. Overhead ratio,
  // overhead cost and direct cost stay.
  void SetMachRate(double value);
  // Each stores the value, then CalcMachRate.
  void SetReplacement(double value);
  void SetRentCharge(double value);
  void SetToolCost(double value);
  // As SetOverheadCost.
  void SetDirectMachCost(double value) { SetDirectCost(value); }
  // Plain values.
  void SetCalcInterest(double value) { FCalcInterest = value; }
  void SetLifetime(double value) { FLifetime = value; }
  void SetMaintainance(double value) { FMaintainance = value; }
  void SetNominalTime(double value) { FNominalTime = value; }

  double GetMachRate() const { return FUnitCost; }
  double GetReplacement() const { return FReplacement; }
  double GetCalcInterest() const { return FCalcInterest; }
  double GetLifetime() const { return FLifetime; }
  double GetMaintainance() const { return FMaintainance; }
  double GetNominalTime() const { return FNominalTime; }
  double GetToolCost() const { return FToolCost; }
  double GetRentCharge() const { return FRentCharge; }
  double GetDirectMachCost() const { return FDirectCost; }

  // Machine costs are kept even when all their values are 0.
  bool IsEmpty() const override { return false; }
  bool Scale(double factor) override;

  // The values: JSON keys in JSON order, xMachCost columns, copy, compare.
  static const TFieldTable<TMachCost>& Fields();

 private:
  double FReplacement = 0;
  double FCalcInterest = 0;
  double FLifetime = 1;
  double FMaintainance = 0;
  double FNominalTime = 1500;
  double FToolCost = 0;
  double FRentCharge = 0;
};

// ---- The hourly wage of personnel ----

class TPersCost final : public TCostKind<TPersCost> {
 public:
  // 8 working hours a day, 5 working days a week, every other value 0.
  TPersCost() = default;

  // wages = (grosSalary + socialSecurity + otherSocials) / (dailyWorking *
  // (workingDays * 52 - holiday - vacation - absentDays)); total = wages *
  // (1 + overheadRatio / 100). A divisor of 0 (no hours a day, no working
  // days, or as many days off as working days) gives wage and total 0 and a
  // message-log line.
  void CalcWages();
  // Each stores the value, then CalcWages.
  void SetGrosSalary(double value);
  void SetSocialSecurity(double value);
  void SetOtherSocials(double value);
  // As SetOverheadCost.
  void SetDirectPersCost(double value) { SetDirectCost(value); }
  // Plain values.
  void SetDailyWorking(double value) { FDailyWorking = value; }
  void SetWorkingDays(double value) { FWorkingDays = value; }
  void SetHoliday(double value) { FHoliday = value; }
  void SetVacation(double value) { FVacation = value; }
  void SetAbsentDays(double value) { FAbsentDays = value; }

  double GetWages() const { return FUnitCost; }
  double GetGrosSalary() const { return FGrosSalary; }
  double GetSocialSecurity() const { return FSocialSecurity; }
  double GetOtherSocials() const { return FOtherSocials; }
  double GetDailyWorking() const { return FDailyWorking; }
  double GetWorkingDays() const { return FWorkingDays; }
  double GetHoliday() const { return FHoliday; }
  double GetVacation() const { return FVacation; }
  double GetAbsentDays() const { return FAbsentDays; }
  double GetDirectPersCost() const { return FDirectCost; }

  // Personnel costs are kept even when all their values are 0.
  bool IsEmpty() const override { return false; }
  bool Scale(double factor) override;

  // The values: JSON keys in JSON order, xPersCost columns, copy, compare.
  static const TFieldTable<TPersCost>& Fields();

 private:
  double FGrosSalary = 0;
  double FSocialSecurity = 0;
  double FOtherSocials = 0;
  double FDailyWorking = 8;
  double FWorkingDays = 5;
  double FHoliday = 0;
  double FVacation = 0;
  double FAbsentDays = 0;
};

extern template class TCostKind<TFlowCost>;
extern template class TCostKind<TMachCost>;
extern template class TCostKind<TPersCost>;

}  // namespace kuvo
