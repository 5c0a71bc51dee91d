// TBasicPlan: the stored part of a plan that does not concern its network —
// the drawing colour, the maximum pixel size of the drawing, the address of a
// picture, and three plan columns the plan interprets (visible quantity, its
// unit symbol, data-quality indicator).
//
// It is the parent of the plan with its network (process instances, flow
// instances, comments), which adds the equation system, balances and its own
// stored forms. Plans are owned, parametrised model objects of object type 2
// whose rows live in xPlaene.
//
// Defaults: colour and maximum pixel size come from the program settings
// (DefPlanBkgColor, DefPlanMaxFW) at the moment of construction, so plans
// made under different settings keep different values. Reading JSON does not
// fall back to them: a missing "color" or "maxPixel" reads 0.
//
// The picture is kept as a stored path with path macros ("<DB-directory>\",
// "<Kuvo-directory>\"); the JSON form carries it as a URI ("dbfile:",
// "kuvofile:", file URIs).
//
// Indexed properties: integer 0 colour, integer 1 maximum pixel size, text 0
// the picture; other indexes go to the inherited accessors (which raise).
//
// Formulas: the plan answers IFormulaPlan. Without a network there is no
// instance to find (FindInstance answers nil); the plan with its network
// overrides FindInstance.
//
// Ownership and threads: as every model object (kuvo_object.h).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "model/params/formula_objects.h"
#include "model/params/parametrized_object.h"

namespace kuvo {

class TBasicPlan : public TParametrizedKuvoObject, public IFormulaPlan {
 public:
  // The inherited construction, then colour and maximum pixel size from the
  // program settings, no picture, visible quantity id -1, no unit symbol,
  // quality indicator id 0.
  TBasicPlan();

  // ---- Fields ----

  // A colour $00BBGGRR or a system colour value.
  int32_t GetColor() const { return FColor; }
  void SetColor(int32_t value) { FColor = value; }
  int32_t GetMaxPixel() const { return FMaxPixel; }
  void SetMaxPixel(int32_t value) { FMaxPixel = value; }
  // The picture as a macro path.
  const std::string& GetGraphicUri() const { return FGraphicUri; }
  // Stores the text without trailing blanks (leading blanks stay).
  void SetGraphicUri(const std::string& text);
  // The object id of the quantity the plan shows; -1 for none.
  int32_t GetVisibleQuantityId() const { return FVisibleQuantityId; }
  void SetVisibleQuantityId(int32_t id) { FVisibleQuantityId = id; }
  const std::string& GetVisibleQuantityUnitSymbol() const { return FVisibleQuantityUnitSymbol; }
  void SetVisibleQuantityUnitSymbol(const std::string& symbol) { FVisibleQuantityUnitSymbol = symbol; }
  // The object id of the plan's data-quality indicator; 0 for none.
  int32_t GetDQIId() const { return FDQIId; }
  void SetDQIId(int32_t id) { FDQIId = id; }

  // ---- Use as a module of product models ----

  // The number of module links and chains that use the plan as their
  // module; they raise and lower it, nothing else changes it.
  int32_t UseCount = 0;
  // Set when a module chain made the plan its private copy for a scenario
  // change; such a plan is never exchanged for a shared temporary copy.
  bool PrivateCopy = false;

  // ---- Hooks for the plan with its network ----

  // Whether the plan is clearing its instance lists (its instances then see
  // their owner as flagged); a plan without network never is.
  virtual bool IsClearingInstances() const { return false; }

  // ---- IFormulaPlan ----

  // Nil: a plan without network holds no instances.
  TKuvoRootObject* FindInstance(int32_t instance_id, int32_t stype) override { return nullptr; }

  // ---- Overrides of the model object chain ----

  std::unique_ptr<TOwnedKuvoObject> NewInstance() const override { return std::make_unique<TBasicPlan>(); }
  // The xPlaene ids of the twelve common columns.
  std::span<const int32_t> GetFieldIds() const override;
  int32_t GetIntProperty(int32_t index) const override;
  std::string GetStringProperty(int32_t index) const override;
  void SetIntProperty(int32_t index, int32_t value) override;
  void SetStringProperty(int32_t index, const std::string& text) override;
  int32_t GetStringPropertyCount() const override { return 1; }
  int32_t GetIntPropertyCount() const override { return 2; }
  // Nested open: the owned-object row, then the six plan columns.
  void ReadFromDataSet(IDataSet& dataset) override;
  // Nested open and BeforeWrite; the owned-object row; unless the plan is a
  // stub, Edit, the six plan columns, Post. A failure cancels the row and
  // passes on; the dataset is closed on every path.
  void WriteToDataSet(IDataSet& dataset) override;
  // The parametrised object's keys, then "color", "maxPixel", "graphicUri"
  // (the picture as a URI).
  void ReadFromJSON(TJSONObjectSOAdapter& adapter) override;
  void WriteToJSON(TJSONObjectSOAdapter& adapter) override;
  // The inherited assignment; then, from another plan and unless this plan
  // is a stub, colour, maximum pixel size and picture (not the visible
  // quantity, its unit symbol or the indicator).
  void Assign(const TKuvoObject* source) override;

 protected:
  int32_t FColor = 0;
  int32_t FMaxPixel = 0;
  std::string FGraphicUri;
  int32_t FVisibleQuantityId = -1;
  std::string FVisibleQuantityUnitSymbol;
  int32_t FDQIId = 0;

 private:
  // Colour, maximum pixel size and picture: rows, JSON (the picture through
  // its own key) and copying.
  static const TFieldTable<TBasicPlan>& OwnFields();
};

}  // namespace kuvo
