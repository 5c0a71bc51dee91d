// Visitors of the data model, and the one that measures what a plan uses.
//
// Model elements hand themselves to a visitor (Accept) and pass it on to
// what they contain; a visitor picks what it wants by the interfaces it
// implements (instances: IDataModelInstanceVisitor, parameters:
// IDataModelParameterVisitor). TCommonDataObjectVisitor is the base of the
// system's visitors.
//
// TUsedObjectsMetricsCalculator walks a plan (hand it to the plan's Accept)
// and counts the process instances by the kind of object they stand for,
// the parameters of the plan and of every instance at any depth (the free
// ones apart), how deeply sub-plans nest, and the share of the cache's plans
// and processes the walk used:
//   round(used / (plans + processes) * 1000) / 10, half to even;
// 0 when the cache holds no plan or process. Instances of the plan visited
// first are at level 0; an instance raises the level by one while the object
// it stands for is visited. The counts add up over several walks; reading
// them resets nothing.
//
// A caller hands the calculator on as its instance-visitor face
// (AsVisitor), since it is a visitor of several kinds.
//
// Ownership: the calculator refers to the objects it met, never owns them;
// they must outlive it. Threads: the thread of the plan and the cache.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/core/model_interfaces.h"

namespace kuvo {

class TKuvoObject;

struct TUsedObjectsMetrics {
  int32_t SubPlanCount = 0;
  int32_t ProcessCount = 0;
  int32_t ParameterCount = 0;
  int32_t FreeParameterCount = 0;
  int32_t MaxLevel = 0;
  double PercentageOfDBUsed = 0.0;
};

class IUsedObjectsMetricsCalculator : public IDataModelInstanceVisitor {
 public:
  static constexpr std::string_view Iid = "{5F0C2C83-3E0A-4C0D-9E55-7A1F2D4B6C11}";
  virtual TUsedObjectsMetrics getUsedObjectsMetrics() const = 0;
  virtual uint32_t GetLevel() const = 0;
  virtual void SetLevel(uint32_t level) = 0;
  // A parameter of a process instance (counted at any level).
  virtual void ProcessInstanceParameter(IParameterDataObject* parameter) = 0;
};

class TCommonDataObjectVisitor : public IDataModelVisitor {
 public:
  ~TCommonDataObjectVisitor() override = default;
  // EArgumentException "Argument aDataObject may not be nil" for nil;
  // nothing else.
  void Process(IChangeTrackedObj* element) override;
  // Empty.
  std::string GetResultAsString() const override { return {}; }
};

class TUsedObjectsMetricsCalculator : public TCommonDataObjectVisitor,
                                      public IDataModelParameterVisitor,
                                      public IUsedObjectsMetricsCalculator {
 public:
  // The base's check, for every face of the visitor.
  void Process(IChangeTrackedObj* element) override { TCommonDataObjectVisitor::Process(element); }
  void Process(IInstanceDataObject* instance) override;
  // A parameter of the plan visited first (level 0); deeper ones do not count.
  void Process(IParameterDataObject* parameter) override;
  void ProcessInstanceParameter(IParameterDataObject* parameter) override;
  std::string GetResultAsString() const override { return {}; }
  TUsedObjectsMetrics getUsedObjectsMetrics() const override;
  uint32_t GetLevel() const override { return FLevel; }
  void SetLevel(uint32_t level) override { FLevel = level; }
  IDataModelVisitor* AsVisitor() { return static_cast<IUsedObjectsMetricsCalculator*>(this); }

 private:
  void CountParameter(IParameterDataObject* parameter);

  TUsedObjectsMetrics FUsedObjectsMetrics;
  uint32_t FLevel = 0;
  std::vector<TKuvoObject*> FUsedObjects;
};

}  // namespace kuvo
