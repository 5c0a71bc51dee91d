// Exchanges (TInOutput): one input or output line of a process: the flow, its
// amount per reference amount of the process, an optional bound parameter
// that scales the amount, a classification byte, a variation in percent, a
// packed data quality value and a comment.
//
// Classification byte: bits 0-2 hold the IO type (TIOType), bit 3 (value 8)
// marks the reference flow, bits 4-7 carry no meaning but travel with the
// byte wherever it is stored. An exchange is a reference flow only when bit 3
// is set and its IO type is not 0.
//
// IO types rank 0 -> 0, 2 -> 1, 1 -> 2 (IOTypeRank); an exchange has an IO
// type "at least t" when its rank is at least that of t. So at least 0 holds
// for the three known types, at least 2 for types 2 and 1, at least 1 for
// type 1 only. Types 3 to 7 only arrive with stored data and rank -1.
//
// Forms:
//   stream line  flow id, parameter name (empty when unbound), amount,
//                classification, variation, data quality, comment (line
//                breaks escaped, then quoted as needed);
//   row          xInputs 267-273 / xOutputs 313-319: process id, flow id,
//                amount, parameter name, variation x 100, data quality,
//                classification; the comment goes to xIOComment 280-283
//                (xIstInput 0 for an input, 1 for an output);
//   JSON         "flow-ref", "parameterName" (null when unbound),
//                "amount", "classification", "ioType", "isReferenceFlow",
//                "variation", "dataQualityIndicator", "comment"; written
//                only (exchanges are not read from JSON).
// Readers look the flow up by id among the flows of the object cache and the
// parameter by name among the owner's parameters (a parametrised object's or
// a process instance's); an exchange whose flow is not found is not created
// (the readers answer nil and the message log says what was dropped).
//
// Ownership: an exchange owns its comment only. The flow belongs to the
// object cache (or whoever made it), the parameter to its owner's parameter
// list; an exchange must not outlive either. Whoever holds the exchange
// decides when it is freed (exchange_list.h).
//
// Threads: the model's one thread, like all formula work.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/guid.h"
#include "model/core/model_interfaces.h"
#include "model/flows/io_type.h"
#include "model/core/model_utils.h"

namespace kuvo {

class IDataSet;
class TFlowBase;
class TJSONObjectSOAdapter;
class TKuvoRootObject;
class TObjectParameter;
class TInOutput;


// The reference-flow mark of the classification byte.
inline constexpr uint8_t kReferenceFlowBit = 8;

// False for 0, true for 1 and 2; EInvalidArgumentException "Argument aIOType
// has unknown TIOType" for anything else.
bool IsMarkedIOType(TIOType io_type);
// "X" for 1, "*" for 2, empty otherwise (exchange texts of change details).
std::string IOTypeMark(TIOType io_type);

// The visitor that wants to see exchanges: a data-model visitor that also
// implements this interface gets every exchange it is handed.
class IInOutputVisitor {
 public:
  virtual void VisitInOutput(TInOutput& exchange) = 0;

 protected:
  virtual ~IInOutputVisitor() = default;
};

class TInOutput : public IInOutputDataObject, public IVisitableDataModelElement {
 public:
  // Starts without flow, then SetValues. The classification keeps its low 8
  // bits.
  TInOutput(TFlowBase* flow, double amount, int32_t classification = 0, TObjectParameter* parameter = nullptr,
            int32_t variation = 0, int32_t data_quality = 0, std::string comment = {});
  ~TInOutput() override = default;
  TInOutput(const TInOutput&) = delete;
  TInOutput& operator=(const TInOutput&) = delete;

  // ---- Virtual operations ----

  virtual TFlowBase* GetFlow() const { return FFlow; }
  // Sets the flow; nothing else of the exchange changes. With IO type 1 or
  // 2 the flow is marked as used by such an exchange.
  virtual void SetFlow(TFlowBase* flow) {
    FFlow = flow;
    MarkFlowUse();
  }
  virtual const std::string& GetComment() const { return FComment; }
  virtual void SetComment(std::string comment) { FComment = std::move(comment); }
  // Clear, then the seven values of the source, then a bound parameter is
  // re-bound by name in `owner` (RebindParameter). Assigning an exchange to
  // itself only re-binds.
  virtual void Assign(const TInOutput& source, TKuvoRootObject* owner);
  // A new exchange with the seven values, re-bound in `owner` when a
  // parameter is bound. The caller owns it.
  virtual std::unique_ptr<TInOutput> Clone(TKuvoRootObject* owner) const;
  // The flow's id; 0 without flow.
  virtual int32_t GetFlowID() const;
  // With a flow: it becomes what the resolver gives for its GUID in the
  // context; nil when that is no flow, is deleted, or the resolver knows
  // none.
  virtual void RelinkFlow(const TReferenceResolver& resolver, IChangeTrackedObj* context);
  // With a flow: the entry (flow GUID, required state 2, the flow's object
  // class).
  virtual void AddUsedObject(TRequiredReferenceList& list) const;
  // The flow's GUID; the all-zero GUID without flow.
  virtual TGUID GetFlowGUID() const;

  // ---- Values ----

  // The flow (SetFlow), parameter, amount, classification (low 8 bits),
  // variation, data quality and comment.
  void SetValues(TFlowBase* flow, double amount, int32_t classification, TObjectParameter* parameter, int32_t variation,
                 int32_t data_quality, std::string comment);
  // SetValues with no flow, zeros, no parameter and an empty comment.
  void Clear();

  // The stored amount; with a bound parameter a multiplier of its value (the
  // list gives the effective amount, exchange_list.h).
  double GetAmount() const { return FAmount; }
  void SetAmount(double amount) { FAmount = amount; }
  uint8_t GetClassification() const { return FClassification; }
  void SetClassification(uint8_t classification) {
    FClassification = classification;
    MarkFlowUse();
  }
  // Not owned; nil when unbound.
  TObjectParameter* GetParameter() const { return FParameter; }
  void SetParameter(TObjectParameter* parameter) { FParameter = parameter; }
  // The bound parameter's name; empty when unbound.
  std::string GetParameterName() const;
  // Percent.
  int32_t GetVariation() const { return FVariation; }
  void SetVariation(int32_t variation) { FVariation = variation; }
  // Four packed bytes, combined with CombinePackedBytes.
  int32_t GetDataQuality() const { return FDataQuality; }
  void SetDataQuality(int32_t data_quality) { FDataQuality = data_quality; }

  // ---- Classification ----

  TIOType GetIOType() const { return static_cast<TIOType>(FClassification & 7); }
  // Replaces bits 0-2; the reference mark and the high bits stay.
  void SetIOType(TIOType io_type);
  // Bit 3 set and an IO type other than 0.
  bool IsReferenceFlow() const;
  bool HasIOTypeAtLeast(TIOType io_type) const;
  // IsMarkedIOType of the own IO type (raises for 3 to 7).
  bool IsMarked() const;

  // ---- Parameters ----

  // With a bound parameter and an owner: binds the owner's parameter of the
  // same name instead (a parametrised object's or a process instance's);
  // nil when the owner has none. With any other kind of owner the binding
  // stays.
  void RebindParameter(TKuvoRootObject* owner);

  // ---- Visiting ----

  // EArgumentException ("aVisitor") for a nil visitor; an IInOutputVisitor
  // gets this exchange, any other visitor nothing.
  void Accept(IDataModelVisitor* visitor) override;

  // ---- Forms (see the top of the file) ----

  std::string ToStreamLine() const;
  // Nil when the flow id names no flow of the object cache (logged with
  // `owner`). The parameter is looked up in `owner` (nil: unbound).
  static std::unique_ptr<TInOutput> FromStreamLine(std::string_view line, TKuvoRootObject* owner);
  // Sets the process id and the exchange's columns of xInputs (is_input) or
  // xOutputs in the row being edited or appended; posts nothing.
  void WriteToRow(IDataSet& row, int32_t process_id, bool is_input) const;
  // Reads the current row of xInputs or xOutputs; nil as FromStreamLine.
  static std::unique_ptr<TInOutput> FromRow(IDataSet& row, bool is_input, TKuvoRootObject* owner);
  // Whether the comment has more than white space and control characters
  // (only such comments get an xIOComment row).
  bool HasStorableComment() const;
  // Sets the xIOComment columns (process id, flow id, xIstInput 0 for an
  // input and 1 for an output, the comment unchanged); posts nothing.
  void WriteCommentToRow(IDataSet& row, int32_t process_id, bool is_input) const;
  void WriteToJSON(TJSONObjectSOAdapter& adapter) const;

 private:
  // Marks the flow (TFlowBase::MarkUsedByMarkedExchange) when the exchange
  // has one and its IO type is 1 or 2.
  void MarkFlowUse();

  uint8_t FClassification = 0;
  TFlowBase* FFlow = nullptr;
  std::string FComment;
  TObjectParameter* FParameter = nullptr;
  double FAmount = 0;
  int32_t FVariation = 0;
  int32_t FDataQuality = 0;
};

// The parameter of that name of the owner: a parametrised object's or a
// process instance's; nil for an empty name, an unknown name or any other
// kind of owner.
TObjectParameter* FindOwnerParameter(TKuvoRootObject* owner, std::string_view name);

}  // namespace kuvo
