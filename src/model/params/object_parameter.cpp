#include "model/params/object_parameter.h"

#include <charconv>
#include <cmath>

#include "foundation/collation.h"
#include "foundation/guid.h"
#include "foundation/json_adapter.h"
#include "foundation/number_text.h"
#include "foundation/stream_fields.h"
#include "foundation/strings.h"
#include "foundation/utils.h"
#include "model/core/kuvo_object.h"
#include "model/core/model_utils.h"
#include "storage/dataset_wrapper.h"

namespace kuvo {

namespace {

// Name histories are kept as the comma text of a string list: items
// separated by ",", an item holding a blank, a control character, a comma
// or a double quote written in double quotes with inner quotes doubled.
// Reading also splits at unquoted blanks, as the string list does.

bool NeedsQuoting(std::string_view item) {
  for (char c : item)
    if (static_cast<unsigned char>(c) <= ' ' || c == ',' || c == '"') return true;
  return false;
}

std::string ToCommaText(const std::vector<std::string>& items) {
  if (items.size() == 1 && items[0].empty()) return "\"\"";
  std::string text;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text.push_back(',');
    text += NeedsQuoting(items[i]) ? QuoteStr(items[i], '"') : items[i];
  }
  return text;
}

bool IsSpaceOrControl(char c) { return c != '\0' && static_cast<unsigned char>(c) <= ' '; }

std::vector<std::string> FromCommaText(std::string_view text) {
  std::vector<std::string> items;
  size_t p = 0;
  const size_t n = text.size();
  while (p < n && IsSpaceOrControl(text[p])) ++p;
  while (p < n) {
    std::string item;
    if (text[p] == '"') {
      ++p;
      while (p < n) {
        if (text[p] == '"') {
          if (p + 1 < n && text[p + 1] == '"') {
            item.push_back('"');
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        item.push_back(text[p++]);
      }
    } else {
      const size_t start = p;
      while (p < n && static_cast<unsigned char>(text[p]) > ' ' && text[p] != ',') ++p;
      item.assign(text.substr(start, p - start));
    }
    items.push_back(std::move(item));
    while (p < n && IsSpaceOrControl(text[p])) ++p;
    if (p < n && text[p] == ',') {
      if (p + 1 == n) items.emplace_back();
      do {
        ++p;
      } while (p < n && IsSpaceOrControl(text[p]));
    }
  }
  return items;
}

std::string RemoveCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;
      continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

std::string ReadString(IDataSet& record, int32_t field_id) {
  return field_id == 0 ? std::string() : record.GetAsString(field_id);
}
double ReadFloat(IDataSet& record, int32_t field_id) { return field_id == 0 ? 0.0 : record.GetAsFloat(field_id); }
int32_t ReadInteger(IDataSet& record, int32_t field_id) {
  return field_id == 0 ? 0 : record.GetAsInteger(field_id);
}

}  // namespace

// ---- TObjectParameter ----

TObjectParameter::TObjectParameter(std::string name) : FName(std::move(name)) {}

TObjectParameter::~TObjectParameter() = default;

std::unique_ptr<TObjectParameter> TObjectParameter::CreateFromRecord(const TParameterFieldIds& ids,
                                                                     IDataSet& record, bool drop_formula) {
  auto parameter = std::make_unique<TObjectParameter>();
  parameter->LoadFromRecord(ids, record, drop_formula);
  return parameter;
}

void TObjectParameter::Init(const std::string& name, IDataSet* record, const TParameterFieldIds& ids,
                            bool drop_formula, bool values_only) {
  if (record == nullptr) {
    SetName(name);
    if (!values_only) FFormula.reset();
    FValue = 0;
    FMin = kParamValueNotSet;
    FMax = kParamValueNotSet;
    FStandardDeviation = 0;
    FComment.clear();
  } else {
    SetName(ReadString(*record, ids.Name));
    if (drop_formula) {
      FFormula.reset();
    } else {
      const std::string text = ReadString(*record, ids.Formula);
      if (text.empty() && !values_only) {
        FFormula.reset();
      } else if (!values_only || FFormula == nullptr) {
        TKuvoTokenPtr token;
        ParseFormula(text, token);  // a text that does not parse leaves the parameter free
        SetFormula(std::move(token));
      }
    }
    FValue = ReadFloat(*record, ids.Value);
    if (!values_only) {
      FMin = ReadFloat(*record, ids.Minimum);
      FMax = ReadFloat(*record, ids.Maximum);
      FComment = TrimWhite(ReadString(*record, ids.Comment), false, true);
    }
    FStandardDeviation = ReadInteger(*record, ids.Deviation);
    FNameHistory = ReadString(*record, ids.NameHistory);
  }
  FEvaluationState = kParamStateUpToDate;
}

void TObjectParameter::LoadFromRecord(const TParameterFieldIds& ids, IDataSet& record, bool drop_formula) {
  FFormula.reset();
  Init(std::string(), &record, ids, drop_formula, false);
}

void TObjectParameter::CollectReferences(TRequiredReferenceList& list) const {
  if (FFormula != nullptr) FFormula->CollectReferences(list);
}

void TObjectParameter::SetName(const std::string& new_name) {
  AddToNameHistory(new_name);
  FName = new_name;
  NoteParameterLayoutChange();
}

void TObjectParameter::AddToNameHistory(const std::string& new_name) {
  if (FName.empty() || FName == new_name) return;
  std::vector<std::string> history = FromCommaText(FNameHistory);
  for (const std::string& former : history)
    if (SameText(former, FName)) return;
  history.push_back(FName);
  FNameHistory = ToCommaText(history);
}

std::vector<std::string> TObjectParameter::GetNameHistoryList() const { return FromCommaText(FNameHistory); }

void TObjectParameter::SetFormula(TKuvoTokenPtr token) {
  if (token != nullptr && token.get() == FFormula.get()) {
    (void)token.release();  // already ours
    return;
  }
  FFormula = std::move(token);
}

void TObjectParameter::TakeFormulaFrom(TObjectParameter& target) {
  if (&target == this) return;
  target.SetFormula(std::move(FFormula));
}

double TObjectParameter::GetValue(const TObjectParameter* parameter, TKuvoRootObject* context) {
  if (parameter == nullptr) return 1.0;
  if (parameter->FEvaluationState == kParamStateUpToDate) return parameter->FValue;
  if (auto* owner = dynamic_cast<IFormulaParameterOwner*>(context)) return owner->GetParameterValue(parameter->FName);
  if (auto* instance = dynamic_cast<IFormulaProcessInstance*>(context))
    return instance->EvaluateParameter(parameter->FName);
  return parameter->FValue;
}

void TObjectParameter::AssignFrom(const TObjectParameter& source, const TKuvoRootObject* old_owner,
                                  TKuvoRootObject* new_owner, bool drop_formula) {
  // Clone before anything changes: `source` may be this parameter.
  TKuvoTokenPtr formula;
  if (!drop_formula && source.FFormula != nullptr) formula = source.FFormula->Clone(old_owner, new_owner);
  SetName(source.FName);
  SetFormula(std::move(formula));
  FValue = source.FValue;
  FMin = source.FMin;
  FMax = source.FMax;
  FStandardDeviation = source.FStandardDeviation;
  FComment = source.FComment;
  FEvaluationState = source.FEvaluationState;
  FNameHistory = source.FNameHistory;
}

std::unique_ptr<TObjectParameter> TObjectParameter::Clone(const TKuvoRootObject* old_owner,
                                                          TKuvoRootObject* new_owner, bool drop_formula) const {
  auto copy = std::make_unique<TObjectParameter>(FName);
  copy->AssignFrom(*this, old_owner, new_owner, drop_formula);
  return copy;
}

void TObjectParameter::RemapReferences(const TReferenceResolver& resolver, IChangeTrackedObj* requester) {
  if (FFormula != nullptr) FFormula->RemapReferences(resolver, requester);
}

int TObjectParameter::CompareTo(const TObjectParameter& other, const TKuvoRootObject* owner_of_this,
                                const TKuvoRootObject* owner_of_other) const {
  int result = CompareText(FName, other.FName);
  if (result != 0) return result;
  if ((result = CompareValues(FValue, other.FValue)) != 0) return result;
  if ((result = CompareValues(FMin, other.FMin)) != 0) return result;
  if ((result = CompareValues(FMax, other.FMax)) != 0) return result;
  if ((result = CompareValues(FStandardDeviation, other.FStandardDeviation)) != 0) return result;
  if (FFormula == nullptr) {
    if (other.FFormula != nullptr) return -1;
  } else if (other.FFormula == nullptr) {
    return 1;
  } else if (!FFormula->IsEqual(other.FFormula.get(), owner_of_this, owner_of_other)) {
    return -1;
  }
  return CompareStr(FComment, other.FComment);
}

void TObjectParameter::Accept(IDataModelVisitor* visitor) {
  CheckArgNotNil(visitor, "aVisitor");
  if (auto* parameter_visitor = dynamic_cast<IDataModelParameterVisitor*>(visitor))
    parameter_visitor->Process(&AsParameterDataObject());
  if (FFormula != nullptr && dynamic_cast<IDataModelTokenVisitor*>(visitor) != nullptr) FFormula->Accept(visitor);
}

std::string TObjectParameter::ToStreamText() {
  FComment = RemoveCrLf(FComment);
  std::string line(kParamLineMarker);
  line += ',';
  line += QuoteField(FName);
  line += ',';
  line += QuoteField(FFormula != nullptr ? FFormula->GetStreamText() : std::string());
  line += ',';
  line += QuoteField(FloatToText(FValue));
  line += ',';
  line += QuoteField(FloatToText(FMin));
  line += ',';
  line += QuoteField(FloatToText(FMax));
  line += ',';
  line += IntToText(FStandardDeviation);
  line += ',';
  line += QuoteField(FComment);
  line += ',';
  line += kNameHistoryMarker;
  line += ',';
  line += QuoteField(FNameHistory);
  return line;
}

void TObjectParameter::ReadFromStreamText(std::string_view line, bool keep_formula_in_comment) {
  size_t pos = 0;
  std::string field = GetNextField(line, pos);
  bool with_marker = false;
  if (SameText(field, kParamLineMarker)) {
    with_marker = true;
    field = GetNextField(line, pos);
  }
  SetName(field);

  const std::string formula_text = GetNextField(line, pos);
  if (!keep_formula_in_comment) {
    TKuvoTokenPtr token;
    if (!formula_text.empty()) ParseFormula(formula_text, token);
    SetFormula(std::move(token));
  }

  FValue = GetNextFloatField(line, pos);
  if (with_marker) {
    FMin = GetNextFloatField(line, pos);
    FMax = GetNextFloatField(line, pos);
  }
  FStandardDeviation = GetNextIntField(line, pos);
  FComment = GetNextField(line, pos);
  if (keep_formula_in_comment) FComment += "\r\n" + formula_text;

  FNameHistory.clear();
  size_t peek = pos;
  if (SameText(GetNextField(line, peek), kNameHistoryMarker)) {
    pos = peek;
    FNameHistory = GetNextField(line, pos);
  }
}

void TObjectParameter::WriteJSON(TJSONObjectSOAdapter& adapter) const {
  adapter.SetString("name", FName);
  adapter.SetString("comment", FComment);
  adapter.SetDouble("min", FMin);
  adapter.SetDouble("max", FMax);
  adapter.SetInteger("standardDeviation", FStandardDeviation);
  adapter.SetDouble("value", FValue);
  adapter.SetString("nameHistory", FNameHistory);
  adapter.SetString("token", GetTokenText());
}

std::string TObjectParameter::GetTokenText() const {
  return FFormula != nullptr ? FFormula->GetStorageText() : std::string();
}

// ---- TLazyObjectParameter ----

void TLazyObjectParameter::LoadFromJSON(const TJSONObjectSOAdapter& adapter) {
  SetFormula(nullptr);
  SetName(adapter.GetString("name", ""));
  // The history is the stored one, whatever SetName added.
  SetNameHistory(adapter.GetString("nameHistory", ""));
  SetComment(adapter.GetString("comment", ""));
  SetMin(adapter.GetDouble("min", kParamValueNotSet));
  SetMax(adapter.GetDouble("max", kParamValueNotSet));
  SetStandardDeviation(adapter.GetInteger("standardDeviation", 0));
  SetValue(adapter.GetDouble("value", 0));
  FStoredFormula = adapter.GetString("token", "");
}

void TLazyObjectParameter::CollectReferences(TRequiredReferenceList& list) const {
  constexpr size_t kGuidTextLength = 38;
  constexpr uint8_t kRequiredByFormula = 2;
  const std::string& text = FStoredFormula;
  size_t p = text.find('{');
  while (p != std::string::npos) {
    const TGUID guid = StrToGuid(std::string_view(text).substr(p, kGuidTextLength));
    p += kGuidTextLength + 1;  // the GUID and the "|" behind it
    int32_t kind = 0;
    while (p < text.size() && text[p] >= '0' && text[p] <= '9') {
      if (kind < 100000000) kind = kind * 10 + (text[p] - '0');
      ++p;
    }
    const TObjectType object_type = IsObjectTypeOrdinal(kind) ? static_cast<TObjectType>(kind) : TObjectType::Unknown;
    list.Add(guid, kRequiredByFormula, object_type);
    p = text.find('{', p);
  }
}

std::string TLazyObjectParameter::GetTokenText() const {
  return GetFormula() != nullptr ? TObjectParameter::GetTokenText() : FStoredFormula;
}

// ---- Display line ----

std::string FormatOptionalFloat(double x) { return x == kParamValueNotSet ? std::string() : FloatToText(x); }

std::string ParameterToTabbedText(const TObjectParameter& parameter, std::string_view precision_fmt) {
  std::string text = parameter.GetName();
  text += '\t';
  if (parameter.GetFormula() != nullptr) text += parameter.GetFormula()->GetText();
  text += '\t';
  text += FormatPrecision(parameter.GetValue(), precision_fmt);
  text += '\t';
  text += FormatOptionalFloat(parameter.GetMin());
  text += '\t';
  text += FormatOptionalFloat(parameter.GetMax());
  text += '\t';
  text += IntToText(parameter.GetStandardDeviation()) + " %";
  text += '\t';
  text += parameter.GetComment();
  return text;
}

}  // namespace kuvo
