// TFlowInstance: one edge of a plan. It carries one flow from one or more
// source process instances to one or more sink process instances and keeps
// the drawn route of the edge as points and straight stretches between them.
//
// Points: source (0) and sink (1) points always name a process instance,
// inner points (2) never do; a point's number is the one its database row
// and JSON carry (points made in memory take their list position when
// numbered). Stretches run from the source side to the sink side; while the
// route has attached instances of one kind only, its first stretch is a half
// stretch with one end nil.
//
// The plan's calculation sets the broken flag of a flow instance that
// cannot be balanced, and stores the carried amount (the smaller of what the
// sinks consume and the sources produce) and the surplus (production minus
// consumption) after solving; both are NaN before.
//
// Routing (Connect, Disconnect, CleanUpRoute, flow_instance_route.cpp)
// keeps every stretch horizontal or vertical; bends are inner points placed
// 25 pixels beyond a box, junctions split the nearest stretch.
//
// Forms:
//   stream   the instance id line; "colour,broken,flow id" (-1 without
//            flow); the point count and one "x,y,instance id,type" line per
//            point (-1 without instance); the stretch count and one line per
//            stretch with the 0-based positions of its two ends;
//   row      xFlusInst 223 plan, 224 instance, 225 flow (-1 without), 226
//            colour, 227 broken; points and stretches in xFlInstPt/xFlInstSt;
//   JSON     "instanceId", "color", "broken", "flow-ref", "points" (pointId,
//            posX, posY, processInstanceId, pointType), "streches"
//            (startPointId, endPointId); written only.
//
// Ownership: the plan owns its flow instances; a flow instance owns its
// points and stretches; the flow belongs to the object cache, the process
// instances to the plan.
//
// Threads: the model's one thread.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "model/flows/flow.h"
#include "model/flows/flow_base.h"
#include "model/plans/instance_object.h"

namespace kuvo {

class TDFSpecList;

class TBasicProcessInstance;
class TPlan2;
class TQuantity;

enum class TFIPointType : uint8_t { FISource = 0, FISink = 1, FIInner = 2 };

struct TFIPoint {
  int32_t x = 0;
  int32_t y = 0;
  TFIPointType PointType = TFIPointType::FIInner;
  TBasicProcessInstance* ProcessInstance = nullptr;  // not owned
  int32_t iNumber = 0;
};

struct TFIStretch {
  TFIPoint* StartPoint = nullptr;
  TFIPoint* EndPoint = nullptr;
  int32_t StartPtIndex = 0;
  int32_t EndPtIndex = 0;
};

// The default drawing colour of a flow instance (blue).
inline constexpr int32_t kFlowInstanceDefaultColor = 16711680;

class TFlowInstance : public TInstanceObject,
                      public IFlowInstance,
                      public IFormulaFlowInstance,
                      public IFlowConversionContext {
 public:
  explicit TFlowInstance(TBasicPlan* plan);
  ~TFlowInstance() override;

  // ---- The carried flow ----

  TFlowBase* GetFlow() const override { return FFlow; }
  bool HasNoFlow() const { return FFlow == nullptr; }
  // Sets the flow, its id and the colour of its folder (the default colour
  // without one); the connected instances follow a replaced flow
  // (TBasicProcessInstance::ReplaceConnectedFlow).
  void SetFlow(TFlowBase* flow);
  // Nothing unless `old_flow` is the carried flow: the flow instance takes
  // `new_flow`, and every process instance at its points other than `skip`
  // follows (TBasicProcessInstance::PropagateFlowChange).
  void PropagateFlowChange(TFlowBase* old_flow, TFlowBase* new_flow, TBasicProcessInstance* skip);
  // The flow's name; "Product" without one.
  std::string GetName() const;
  std::string GetCaption() const override { return GetName(); }
  int32_t GetColor() const { return FColor; }
  void SetColor(int32_t color) { FColor = color; }
  bool IsBroken() const { return FBroken; }
  void SetBroken(bool broken) { FBroken = broken; }
  double GetAmount() const { return FAmount; }
  double GetStoredSurplus() const { return FSurplus; }
  // Stores the carried amount and the surplus of the current scales.
  void StoreAmounts();
  // Stores amounts the plan summed as StoreAmounts does.
  void SetStoredAmounts(double amount, double surplus) {
    FAmount = amount;
    FSurplus = surplus;
  }

  // ---- Points and stretches ----

  int GetPointCount() const { return static_cast<int>(FPoints.size()); }
  TFIPoint* GetPoint(int index) const;
  int GetStretchCount() const { return static_cast<int>(FStretches.size()); }
  TFIStretch* GetStretch(int index) const;
  TFIPoint* AddPoint(int32_t x, int32_t y, TFIPointType type, TBasicProcessInstance* instance);
  TFIStretch* AddStretch(TFIPoint* start, TFIPoint* end);
  TFIPoint* FindPointByNumber(int32_t number) const;
  // Sink points when `sinks`, else source points.
  int CountPoints(bool sinks) const;
  int GetSourceCount() const { return CountPoints(false); }
  int GetSinkCount() const { return CountPoints(true); }
  // Whether a point of the instance has the type sink (as_sink) or source.
  bool IsConnected(const TBasicProcessInstance* instance, bool as_sink) const;
  // Whether a point (of any type) has the instance.
  bool TouchesInstance(const TBasicProcessInstance* instance) const;
  // Gives every point its list position as number.
  void NumberPoints();

  // ---- Amounts at the ends (instances' scaled amounts) ----

  // Σ sources' scaled outputs of the flow − Σ sinks' scaled inputs.
  double GetSurplus() const;
  // The smaller of the sinks' summed inputs and the sources' summed outputs;
  // 0 without points.
  double GetCarriedAmount() const;
  // The factor that converts the carried amount into the quantity: 1
  // without flow; for a dynamic conversion the sources' factors weighted by
  // their outputs (0 when they sum to 0); else the plain factor.
  double GetQuantityFactor(TQuantity* quantity) const;
  // As a conversion context: GetQuantityFactor for the carried flow; other
  // flows keep their stored factors.
  double GetContextConversionFactor(TFlow& flow, TQuantity& quantity) override { return GetQuantityFactor(&quantity); }
  bool AppliesToFlow(const TFlow& flow) const override;
  // One specification (flow, quantity, GetQuantityFactor) per dynamic
  // conversion of the carried flow, in conversion order; nil without flow or
  // without dynamic conversion. The caller owns the list.
  std::unique_ptr<TDFSpecList> GetVariableFlowSpecs() const;

  // ---- Routing (flow_instance_route.cpp) ----

  // Attaches the instance as source or sink and routes it to the rest of
  // the network; false (nothing changed) for an inner point on an empty
  // route or when the cycle check refuses it.
  bool Connect(TBasicProcessInstance* instance, TFIPointType type, bool check_cycles, bool notify);
  // Detaches the instance: its points and the dangling route back to the
  // nearest junction go; false when it holds the only source or sink.
  bool Disconnect(TBasicProcessInstance* instance);
  void CleanUpRoute();
  // Number of bends 0..4 of an orthogonal route from p (leaving by side e)
  // to q (arriving by side n); sides 0 free, 1 up, 2 left, 3 right, 4 down.
  static int CountBends(const TFIPoint& p, int e, const TFIPoint& q, int n);
  static int OppositeSide(int side);
  // Max int when an end is missing.
  static int DistanceToStretch(const TFIPoint& point, const TFIStretch& stretch);

  // ---- Overrides of TInstanceObject ----

  TKuvoRootObject* FindObjectByName(std::string_view name, std::span<const TObjectType> kinds) override;
  TInstanceKeyFieldIds GetKeyFieldIds() const override { return kFlowInstanceKeyFieldIds; }
  std::unique_ptr<TInstanceObject> CreateCopy(TBasicPlan* plan) const override;
  // Colour, broken flag, flow, and copies of the points (instances found in
  // this flow instance's plan by id) and stretches.
  void Assign(const TInstanceObject* source) override;
  bool UsesObject(const TKuvoObject* object, int32_t mode) const override;
  void ReplaceObject(TKuvoObject* old_object, TKuvoObject* new_object, bool keep_states) override;
  bool CollectReferencedObjects(std::vector<TKuvoObject*>& list, int32_t& sorted_count, bool with_references,
                                bool skip_process_links) override;
  void AfterLoad(const TReferenceResolver& resolver) override;
  void WriteToStream(TKuvoFileStream& stream) const override;
  void ReadFromStream(const std::string& first_line, TKuvoFileStream& stream) override;
  void WriteJSON(TJSONObjectSOAdapter& adapter) const override;
  // The row of xFlusInst (instance id, plan, broken, flow id, colour); the
  // flow is fetched from the object cache.
  void LoadFromDataSet(IDataSet& dataset) override;
  void SaveToDataSet(IDataSet& dataset) override;
  // The row's columns other than the key (the row is being edited or appended).
  void WriteColumns(IDataSet& dataset) const;
  // A point row of xFlInstPt; appended to the points.
  void ReadPoint(IDataSet& row);
  // A stretch row of xFlInstSt, ends found by point number.
  void ReadStretch(IDataSet& row);
  void CompareTo(const TInstanceObject& other, TKuvoChangeReport& report) const override;
  std::string GetKindCaption() const override { return "Flow instance"; }

 private:
  friend class TFlowInstanceRouter;

  TPlan2* Plan() const;
  // Tells the plan that points changed (its connection index is stale).
  void NetworkChanged() const;
  void RemoveStretch(TFIStretch* stretch);
  void RemovePoint(TFIPoint* point);

  int32_t FFlowId = 0;
  bool FBroken = false;
  int32_t FColor = kFlowInstanceDefaultColor;
  std::vector<std::unique_ptr<TFIPoint>> FPoints;
  std::vector<std::unique_ptr<TFIStretch>> FStretches;
  double FAmount = std::numeric_limits<double>::quiet_NaN();
  double FSurplus = std::numeric_limits<double>::quiet_NaN();
  TFlowBase* FFlow = nullptr;
};

}  // namespace kuvo
