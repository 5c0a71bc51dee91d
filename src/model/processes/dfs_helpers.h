// Dynamic flow specification helpers: free functions over the lists of
// dynamic flow specifications (TDFSpecList) and utilisation quotes
// (TUtilsQuoteList) that processes and process instances keep.
//
// A flow's conversion into a quantity may be dynamic: its factor then depends
// on the process that produces the flow. The process's dynamic flow type
// chooses the rule that decides the amount of such an output in a quantity
// (CalcDynamicFlowAmount):
//   1, 3  the inputs of IO type 1 converted into the quantity, a dynamic
//         input taking its specification's value, each times its
//         utilisation quote;
//   2     the same without utilisation quotes;
//   5     the bound output parameter's compound formula times the inputs of
//         IO type 1 converted into the quantity;
//   other the stored factor times the output's amount.
//
// Lists: a list variable may be nil, which every function takes as an empty
// list. Lists own their entries; functions that remove entries free them,
// and those that take a list variable free an emptied list and set the
// variable to nil where said.
//
// Identity: flows compare by IsSameObject where said, otherwise by identity;
// quantities by identity unless matching by GUID is said.
//
// Formulas are evaluated in the caller's evaluation context: the caller
// pushes the owning process or instance (evaluation_context.h) around the
// calls that evaluate. Formula errors pass on from the evaluator.
//
// Threads: the model's one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "model/params/dynamic_flow_spec.h"
#include "model/params/utilisation_quote.h"

namespace kuvo {

class TKuvoIOs;
class TKuvoObject;
class TKuvoRootObject;

// ---- Dynamic amounts ----

// The amount of `flow` in `quantity` that the exchange pair produces (for
// the whole output, not per unit). `specs` and `quotes` may be nil.
double CalcDynamicFlowAmount(TKuvoObject* flow, TKuvoObject* quantity, TKuvoIOs& ios, const TDFSpecList* specs,
                             const TUtilsQuoteList* quotes, uint8_t dynamic_flow_type);
// Recomputes every specification of `list` from the last to the first: type
// 4 drops formulas first; a formula gives the value; otherwise
// CalcDynamicFlowAmount (with `lookup` and `quotes`). A computed value of
// exactly 0 removes the specification unless its flow is an output of IO
// type 1 whose conversion into its quantity is dynamic. Nothing for nil.
void UpdateDFSpecValues(TDFSpecList* list, const TDFSpecList* lookup, const TUtilsQuoteList* quotes, TKuvoIOs& ios,
                        uint8_t dynamic_flow_type);
// Types 1 and 3: every quote takes its formula's value, 1 without formula;
// other types: formulas are dropped and every value becomes 1. Nothing for
// nil.
void UpdateUtilQuoteValues(TUtilsQuoteList* list, uint8_t dynamic_flow_type);
// A new list (the caller owns it): for every exchange of IO type exactly 1
// of the list of `is_input` whose flow has a dynamic conversion, one
// specification per dynamic conversion of the flow in the flow's order,
// without formula, valued by the flow's factor in that quantity in the
// context of `instance` (mode 1 for outputs, 0 for inputs).
std::unique_ptr<TDFSpecList> CreateDFSpecsFromIOs(TKuvoIOs& ios, TKuvoRootObject* instance, bool is_input);

// ---- Lookups and list maintenance ----

// The last specification whose flow IsSameObject `flow` and whose quantity
// has the GUID of `quantity`; -1 when none or for nil.
int IndexOfDFSpec(const TDFSpecList* list, const TKuvoObject* flow, const TKuvoObject* quantity);
// The last quote whose flow has the GUID of `flow`; -1 when none or for nil.
int IndexOfUtilQuote(const TUtilsQuoteList* list, const TKuvoObject* flow);
// Free the list with its entries and set the variable to nil.
void FreeDFSpecList(std::unique_ptr<TDFSpecList>& list);
void FreeUtilQuoteList(std::unique_ptr<TUtilsQuoteList>& list);
// Nil for nil; else a new list with a copy of every entry in order, the
// formulas copied unless `without_formulas`. `old_owner` / `new_owner`
// re-target owner references of copied formulas (both may be nil).
std::unique_ptr<TDFSpecList> CopyDFSpecList(const TDFSpecList* list, bool without_formulas,
                                            const TKuvoRootObject* old_owner = nullptr,
                                            TKuvoRootObject* new_owner = nullptr);
// Frees every specification whose flow is `flow` (identity); an emptied list
// is freed and the variable set to nil. Whether any was removed.
bool RemoveDFSpecsOfFlow(std::unique_ptr<TDFSpecList>& list, const TKuvoObject* flow);
// Makes the specifications of `flow` in `list` equal to those in `source`
// (formulas and values, matched by quantity); an emptied list is freed and
// the variable set to nil. Whether anything changed.
bool SyncDFSpecsOfFlow(std::unique_ptr<TDFSpecList>& list, const TDFSpecList* source, TKuvoObject* flow);
// Whether the specifications of `flow` differ between the lists: another
// number of them, or one of `a` without a partner of the same flow and
// quantity in `b` with the same value (CompareValues).
bool DFSpecsDifferForFlow(const TDFSpecList* a, const TDFSpecList* b, const TKuvoObject* flow);

// ---- Replacement ----

// A flow: each specification of the old flow (IsSameObject) takes the new
// flow when the new flow's conversion into its quantity is dynamic and no
// specification of the new flow with that quantity exists; otherwise it is
// removed when `drop_duplicates` is set and kept when not. A quantity: the
// same with quantities (identity). Then every formula replaces the object.
void ReplaceObjectInDFSpecs(TDFSpecList* list, TKuvoObject* old_object, TKuvoObject* new_object,
                            bool drop_duplicates);
// The first quote of the old flow (identity) is removed when the new object
// has a quote, otherwise it takes the new object; then every formula
// replaces the object.
void ReplaceFlowInUtilQuotes(TUtilsQuoteList* list, TKuvoObject* old_object, TKuvoObject* new_object);

// ---- Questions (false for nil) ----

// As flow or quantity, or through a formula (DependsOnObject).
bool DFSpecsUseObject(const TDFSpecList* list, const TKuvoObject* object);
bool UtilQuotesUseObject(const TUtilsQuoteList* list, const TKuvoObject* object);
// Only for a flow, a quantity or a global parameter set: whether a formula
// refers to its parameter of that name.
bool DFSpecsUseParameter(const TDFSpecList* list, const TKuvoRootObject* object, std::string_view name);
bool UtilQuotesUseParameter(const TUtilsQuoteList* list, const TKuvoRootObject* object, std::string_view name);
// Whether a formula's flow function applies to the flow and quantity.
bool DFSpecsFormulaUsesFlow(const TDFSpecList* list, const TKuvoRootObject* flow, const TKuvoRootObject* quantity);
bool UtilQuotesFormulaUsesFlow(const TUtilsQuoteList* list, const TKuvoRootObject* flow,
                               const TKuvoRootObject* quantity);

}  // namespace kuvo
