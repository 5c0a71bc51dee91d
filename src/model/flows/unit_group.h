// Unit groups (TUnit, object kind 6): the units in which the amounts of a
// quantity are entered and shown. A group has one reference symbol ("kg") and
// any number of unit conversions (TUnitSymbol: a further symbol with its
// factor against the reference symbol), kept in insertion order.
//
// Currency symbols are normalised when groups are read: a stream's "€", "?"
// or "EUR" (any case) becomes CurrencyText(), and so does a symbol of exactly
// "#" added through AddSymbol (rows of xEinheiten, JSON conversions).
//
// Forms (the inherited ones first):
//   row     xStandardEinheiten: the twelve common columns and 583
//           xBezeichnung (reference symbol); the conversions are rows of
//           xEinheiten (179 group id, 180 symbol, 181 factor), written by
//           SaveDetailsToDB and loaded by the object cache (AddSymbol);
//   JSON    "symbol", then "unitConversions": [{"conversionFactor", "symbol"}];
//   stream  after the inherited lines (nothing more for a stub): the
//           reference symbol and the number of conversions, then one line per
//           conversion: symbol, factor (quoted, decimal point).
//
// Ownership: the group owns its conversions. Threads: as every model object.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/translation.h"
#include "model/cache/object_cache.h"
#include "model/core/owned_object.h"

namespace kuvo {

class TJSONArraySOAdapter;
class TKuvoFileStream;

extern const TResStringRec SUnitKindCaption;         // "Unit"
extern const TResStringRec SUnitConversionCaption;   // "Conversion factor"
extern const TResStringRec SUnitNotPresent;          // "not present"

// The built-in default reference unit group of quantities.
inline constexpr TGUID kDefaultUnitGroupGuid{0xAD38D542, 0x3FE9, 0x439D,
                                             {0x9B, 0x95, 0x2F, 0x5F, 0x77, 0x52, 0xAC, 0xAF}};

// The text currency symbols are normalised to ("EUR").
const std::string& CurrencyText();

// One unit conversion of a unit group.
class TUnitSymbol {
 public:
  TUnitSymbol(std::string symbol, double factor) : FSymbol(std::move(symbol)), FFactor(factor) {}
  const std::string& GetSymbol() const { return FSymbol; }
  void SetSymbol(std::string symbol) { FSymbol = std::move(symbol); }
  // The factor of the symbol against the group's reference symbol.
  double GetFactor() const { return FFactor; }
  void SetFactor(double factor) { FFactor = factor; }

 private:
  std::string FSymbol;
  double FFactor = 0;
};

// The common property under which a search finds unit groups by the symbols
// of their conversions.
inline constexpr int32_t kSearchPropertyUnitSymbol = 3313;

class TUnit : public TOwnedKuvoObject, public IUnitSymbolSource {
 public:
  // The inherited defaults, object class 6, no conversions.
  TUnit();
  ~TUnit() override;

  std::unique_ptr<TOwnedKuvoObject> NewInstance() const override { return std::make_unique<TUnit>(); }

  // ---- Class constants ----
  TObjectType GetObjectClass() const override { return TObjectType::StandardUnit; }
  std::span<const int32_t> GetFieldIds() const override;
  int32_t GetStorageRank() const override { return kStorageRankStandardUnit; }
  int32_t GetSTypeId() const override { return Ord(TObjectType::StandardUnit); }
  int32_t Get_I_TYPE() const override { return Ord(TObjectType::StandardUnit) * kTypeIdFactor; }
  std::string GetKindCaption() const override;
  std::string GetClassCaption() const override { return "BaseUnit"; }

  // ---- Unit conversions ----
  int32_t GetSymbolCount() const { return static_cast<int32_t>(FSymbols.size()); }
  // The conversion at `index`; EListError outside 0 .. count-1.
  TUnitSymbol& GetSymbol(int32_t index) const;
  // Appends a conversion; the symbol "#" becomes CurrencyText().
  void AddSymbol(const std::string& symbol, double factor);
  // Removes every conversion.
  void ClearSymbols() { FSymbols.clear(); }
  // The last conversion whose symbol equals the text without regard to case;
  // -1 when none.
  int32_t IndexOfSymbol(std::string_view symbol) const;
  // 1 for the reference symbol (any case); else the conversion's factor; 0
  // when the group has no such symbol.
  double GetSymbolFactor(std::string_view symbol) const;
  // The reference symbol or a conversion's symbol (any case).
  bool MatchesSymbol(std::string_view text) const;
  // JSON conversions: {"symbol", "conversionFactor"} through AddSymbol.
  void AddSymbolFromJSON(TJSONObjectSOAdapter& adapter);
  void AddSymbolsFromJSON(TJSONArraySOAdapter& adapter);
  // Empties the conversions, then reads "unitConversions" when present.
  void LoadSymbolsFromJSON(TJSONObjectSOAdapter& adapter);

  // ---- IUnitSymbolSource: the reference symbol and the conversions ----
  std::string GetReferenceSymbol() const override { return FReferenceSymbol; }
  std::vector<std::pair<std::string, double>> GetUnitSymbols() const override;
  void SetReferenceSymbol(std::string symbol) { FReferenceSymbol = std::move(symbol); }

  // ---- Properties: 0 the reference symbol (set right-trimmed) ----
  std::string GetStringProperty(int32_t index) const override;
  void SetStringProperty(int32_t index, const std::string& text) override;
  int32_t GetStringPropertyCount() const override { return 1; }

  // ---- Persistent forms ----
  void ReadFromDataSet(IDataSet& dataset) override;
  void WriteToDataSet(IDataSet& dataset) override;
  void ReadFromJSON(TJSONObjectSOAdapter& adapter) override;
  void WriteToJSON(TJSONObjectSOAdapter& adapter) override;
  void WriteToStream(TKuvoFileStream& stream) override;
  // Appends the stream's conversions to those the group has.
  void ReadFromStream(const std::string& first_line, TKuvoFileStream& stream) override;

  // ---- Base-chain overrides ----
  void Assign(const TKuvoObject* source) override;
  void Clear() override;
  bool MatchesText(std::string_view text, int32_t mode) const override;
  // ---- Search (flow_search.cpp) ----
  // The inherited nodes and the common property of unit symbols (3313).
  void FillSearchPropertyNodes(TUVSPTree& tree) const override;
  // Only when the criteria ask for the unit symbols (3313): whether the
  // symbol of a conversion holds the property words.
  bool MatchesPropertyTextEx(const TSearchCriteria& criteria) const override;
  // The reference symbol, then ", " and each conversion's symbol.
  std::string GetHint() const override;
  void CompareTo(const TKuvoObject& other, TKuvoChangeReport& report) const override;
  void DeleteDetailsFromDB() override;
  void DeleteHistoryAfterTransaction(int32_t transaction) override;
  // The conversion rows: rows of symbols the group no longer has are
  // deleted (the symbols bound as values), the others updated or appended.
  void SaveDetailsToDB(TDatabaseInfoBase& store) override;
  bool DeleteFromDB(TDatabaseInfoBase& store) override;

 private:
  std::string FReferenceSymbol;
  std::vector<std::unique_ptr<TUnitSymbol>> FSymbols;
};

// Change-report text of a conversion: symbol TAB 1/factor (PrecisionFmt; 0
// for a factor of 0) TAB reference symbol.
std::string FormatUnitSymbol(const TUnitSymbol& symbol, const std::string& reference_symbol);
std::string FormatUnitSymbol(const TUnitSymbol& symbol, const std::string& reference_symbol,
                             std::string_view precision_fmt);

}  // namespace kuvo
