#include "exchange/ilcd_validation.h"

#include <algorithm>
#include <cassert>
#include <unordered_set>

#include "foundation/errors.h"
#include "foundation/guid.h"
#include "foundation/json_adapter.h"
#include "foundation/number_text.h"
#include "foundation/stream_fields.h"
#include "model/core/kuvo_object.h"
#include "model/core/property_types.h"
#include "model/core/user.h"

namespace kuvo {

const std::array<std::string_view, kILCDScopeCount> kILCDScopeNames = {
    "rawData",
    "unitProcessSingleOperation",
    "unitProcessBlackBox",
    "lifeCycleInventoryResults",
    "lifeCycleImpactAssessmentResults",
    "documentation",
    "lifeCycleInventoryMethods",
    "lifeCycleImpactAssessmentResultsCalculation",
    "goalAndScopeDefinition",
};
const std::array<std::string_view, kILCDMethodCount> kILCDMethodNames = {
    "SourceValidation", "SampleTests",      "EnergyBalance", "ElementBalance",
    "SourceCrossCheck", "DatasetCrossCheck", "ExpertJudgement", "MassBalance",
    "LegalLimitsCompliance", "ISOCompliance", "Documentation", "EvidenceCollection",
};
const std::array<std::string_view, kILCDReviewTypeCount> kILCDReviewTypeNames = {
    "InternalDependantReview", "InternalIndependantReview", "ExternalIndependantReview",
    "IndependentThirdParty",   "IndependentPanel",          "NotReviewed",
};
const std::array<std::string_view, kILCDQualityIndicatorCount> kILCDQualityIndicatorNames = {
    "technologicalRepresentativeness", "timeRepresentativeness", "geographicalRepresentativeness",
    "completeness",                    "precision",              "methodologicalAppropriateness",
    "overallQuality",
};
const std::array<std::string_view, kILCDQualityValueCount> kILCDQualityValueNames = {
    "VeryGood", "Good", "Fair", "Poor", "VeryPoor", "Unknown", "NotApplicable",
};

namespace {

constexpr int32_t kVersion1010 = 1010;
constexpr int32_t kFirstVersionWithIndicators = 1100;

template <size_t N>
int32_t IndexOfName(const std::array<std::string_view, N>& names, std::string_view name) {
  for (size_t i = 0; i < N; ++i)
    if (names[i] == name) return static_cast<int32_t>(i);
  return -1;
}

bool InRange(int32_t value, int32_t count) { return value >= 0 && value < count; }

// Whether the text holds another field at `pos` (an empty one after a last
// comma counts). Counted entries are read only while it does: a count above
// what the text holds reads the entries that are there.
bool FieldLeft(std::string_view text, size_t pos) { return pos <= text.size(); }

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace

// ---------------------------------------------------------------- the base

TKuvoObject* TILCDProperty::GetOwnerObject() const {
  const TILCDProperty* entry = this;
  while (entry != nullptr) {
    if (entry->owner_object_ != nullptr) return entry->owner_object_;
    entry = entry->owner_entry_;
  }
  return nullptr;
}

// ---------------------------------------------------------------- scopes

TILCDScope::TILCDScope(TILCDProperty* owner) : TILCDProperty(owner) {}

TILCDScope::TILCDScope(TILCDProperty* owner, std::string_view text, int32_t version) : TILCDProperty(owner) {
  FromText(text, version);
}

void TILCDScope::Clear() {
  Scope = 0;
  Methods = 0;
}

std::string TILCDScope::ToText() const {
  std::string methods;
  for (int32_t m = 0; m < kILCDMethodCount; ++m)
    if ((Methods & (1u << m)) != 0) methods += (methods.empty() ? "" : ",") + IntToText(m);
  return IntToText(Scope) + "," + QuoteField(methods);
}

void TILCDScope::FromText(std::string_view text, int32_t version) {
  if (text.empty()) return;
  size_t pos = 0;
  int32_t scope = GetNextIntField(text, pos);
  if (version == kVersion1010) {
    if (scope == 2) scope = 3;
    else if (scope == 3) scope = 4;
    else if (scope == 4) scope = 7;
  }
  if (!InRange(scope, kILCDScopeCount)) return;
  Scope = static_cast<uint8_t>(scope);
  const std::string methods = GetNextField(text, pos);
  for (size_t at = 0; at < methods.size();) {
    const size_t before = at;
    int32_t method = GetNextIntField(methods, at);
    if (at == before) break;
    if (version == kVersion1010 && method == 10) method = 5;
    if (InRange(method, kILCDMethodCount)) Methods = static_cast<TILCDMethods>(Methods | (1u << method));
  }
}

void TILCDScope::WriteToJSON(TJSONObjectSOAdapter& target) const {
  TJSONArraySOAdapter* array = target.AddArray(kILCDScopeNames[Scope]);
  for (int32_t m = 0; m < kILCDMethodCount; ++m)
    if ((Methods & (1u << m)) != 0) array->AddObject()->SetString("method", kILCDMethodNames[static_cast<size_t>(m)]);
}

int32_t TILCDScope::MethodFromName(std::string_view name) {
  const int32_t method = IndexOfName(kILCDMethodNames, name);
  if (method < 0) throw EInvalidArgumentException(Quoted(name) + " unknown");
  return method;
}

// ---------------------------------------------------------------- quality indicators

TILCDQualityIndicator::TILCDQualityIndicator(TILCDProperty* owner) : TILCDProperty(owner) {}

TILCDQualityIndicator::TILCDQualityIndicator(TILCDProperty* owner, std::string_view text, int32_t version)
    : TILCDProperty(owner) {
  FromText(text, version);
}

void TILCDQualityIndicator::Clear() {
  Indicator = 0;
  Value = kILCDQualityUnknown;
}

std::string TILCDQualityIndicator::ToText() const { return IntToText(Indicator) + "," + IntToText(Value); }

void TILCDQualityIndicator::FromText(std::string_view text, int32_t version) {
  if (text.empty()) return;
  size_t pos = 0;
  const int32_t indicator = GetNextIntField(text, pos);
  if (!InRange(indicator, kILCDQualityIndicatorCount)) return;
  Indicator = static_cast<uint8_t>(indicator);
  const int32_t value = GetNextIntField(text, pos);
  if (InRange(value, kILCDQualityValueCount)) Value = static_cast<uint8_t>(value);
}

// ---------------------------------------------------------------- reviews

TILCDReview::TILCDReview(TILCDProperty* owner) : TILCDProperty(owner) {}

TILCDReview::TILCDReview(TILCDProperty* owner, std::string_view text, int32_t version) : TILCDProperty(owner) {
  FromText(text, version);
}

void TILCDReview::Clear() {
  scopes_.clear();
  indicators_.clear();
  ReviewType = kILCDNotReviewed;
  Texts = {};
}

std::string TILCDReview::ToText() const {
  std::string text = IntToText(ScopeCount());
  for (const auto& scope : scopes_) text += "," + QuoteField(scope->ToText());
  text += "," + IntToText(QualityIndicatorCount());
  for (const auto& indicator : indicators_) text += "," + QuoteField(indicator->ToText());
  text += "," + IntToText(ReviewType) + "," + QuoteField(Texts[0]) + "," + QuoteField(Texts[1]);
  text += "," + IntToText(ReviewerCount());
  for (int32_t position : Reviewers) text += "," + IntToText(position);
  return text;
}

void TILCDReview::FromText(std::string_view text, int32_t version) {
  Clear();
  size_t pos = 0;
  // A damaged count neither allocates nor loops beyond the text; entries of
  // a number already read merge into the one there, so the lists stay as
  // short as the enumerations and adding needs no sorting.
  const int32_t scopes = GetNextBoundedCountField(text, pos);
  for (int32_t i = 0; i < scopes && FieldLeft(text, pos); ++i)
    AddScope(std::make_unique<TILCDScope>(this, GetNextField(text, pos), version));
  if (version >= kFirstVersionWithIndicators) {
    const int32_t indicators = GetNextBoundedCountField(text, pos);
    for (int32_t i = 0; i < indicators && FieldLeft(text, pos); ++i)
      AddQualityIndicator(std::make_unique<TILCDQualityIndicator>(this, GetNextField(text, pos), version));
  }
  int32_t type = GetNextIntField(text, pos);
  if (!InRange(type, kILCDReviewTypeCount)) type = kILCDNotReviewed;
  if (version == kVersion1010) {
    if (type == 1) type = 2;
    else if (type == 2) type = 4;
    else if (type == 3) type = 5;
    std::string details;
    for (int i = 0; i < 3; ++i) {
      const std::string part = GetNextField(text, pos);
      if (part.empty()) continue;
      details += (details.empty() ? "" : "\r\n") + part;
    }
    Texts[ILCDrspDetails] = details;
  } else {
    Texts[ILCDrspDetails] = GetNextField(text, pos);
  }
  Texts[ILCDrspSubsequentDetails] = GetNextField(text, pos);
  ReviewType = static_cast<uint8_t>(type);

  Reviewers.clear();
  if (pos < text.size()) {
    const int32_t count = GetNextBoundedCountField(text, pos);
    std::unordered_set<int32_t> seen;
    for (int32_t i = 0; i < count && FieldLeft(text, pos); ++i) {
      const int32_t position = GetNextIntField(text, pos);
      if (seen.insert(position).second) Reviewers.push_back(position);
    }
    return;
  }
  // Texts from before reviewer lists: the review at position n had the
  // object's n-th reviewer.
  const TILCDValidation* validation = OwnerValidation();
  const TKuvoObject* object = GetOwnerObject();
  if (validation == nullptr || object == nullptr) return;
  const int32_t position = validation->Count();
  if (position < object->GetPropertyObjectCount(kILCDReviewerKey) &&
      object->GetPropertyObject(position, kILCDReviewerKey) != nullptr)
    Reviewers.push_back(position);
}

TILCDValidation* TILCDReview::OwnerValidation() const { return dynamic_cast<TILCDValidation*>(OwnerEntry()); }

void TILCDReview::WriteToJSON(TJSONObjectSOAdapter& target, int32_t review_index) const {
  target.SetString("reviewType", kILCDReviewTypeNames[ReviewType]);
  target.SetString("reviewDetails", Texts[ILCDrspDetails]);
  target.SetString("otherReviewDetails", Texts[ILCDrspSubsequentDetails]);
  TJSONObjectSOAdapter* scopes = target.AddObject("scopes");
  for (int32_t s = 0; s < kILCDScopeCount; ++s)
    if (const TILCDScope* scope = FindScope(s)) scope->WriteToJSON(*scopes);
  TJSONObjectSOAdapter* indicators = target.AddObject("qualityIndicators");
  for (int32_t q = 0; q < kILCDQualityIndicatorCount; ++q)
    if (const TILCDQualityIndicator* indicator = FindQualityIndicator(q))
      indicators->SetString(kILCDQualityIndicatorNames[static_cast<size_t>(q)], kILCDQualityValueNames[indicator->Value]);
  TJSONArraySOAdapter* reviewers = target.AddArray("reviewer-refs");
  for (int32_t i = 0; i < ReviewerCount(); ++i)
    if (const TKuvoObject* user = GetReviewer(i)) reviewers->AddString(GuidToStr(user->GetGuid()));
  const TKuvoObject* object = GetOwnerObject();
  const TKuvoObject* report = object != nullptr && review_index < object->GetPropertyObjectCount(kILCDReportKey)
                                  ? object->GetPropertyObject(review_index, kILCDReportKey)
                                  : nullptr;
  target.SetString("report-ref", GuidToStr(report != nullptr ? report->GetGuid() : TGUID{}));
}

void TILCDReview::ReadFromJSON(TJSONObjectSOAdapter& source) {
  ReviewType = ReviewTypeFromName(source.GetString("reviewType", ""));
  Texts[ILCDrspDetails] = source.GetString("reviewDetails", "");
  Texts[ILCDrspSubsequentDetails] = source.GetString("otherReviewDetails", "");
  scopes_.clear();
  if (TJSONObjectSOAdapter* scopes = source.GetObject("scopes")) {
    for (int32_t s = 0; s < kILCDScopeCount; ++s) {
      TJSONArraySOAdapter* methods = scopes->GetArray(kILCDScopeNames[static_cast<size_t>(s)]);
      if (methods == nullptr) continue;
      auto scope = std::make_unique<TILCDScope>(this);
      scope->Scope = static_cast<uint8_t>(s);
      for (int32_t i = 0; i < methods->Count(); ++i)
        if (TJSONObjectSOAdapter* item = methods->GetItem(i))
          scope->Methods =
              static_cast<TILCDMethods>(scope->Methods | (1u << TILCDScope::MethodFromName(item->GetString("method", ""))));
      scopes_.push_back(std::move(scope));
    }
  }
  indicators_.clear();
  if (TJSONObjectSOAdapter* indicators = source.GetObject("qualityIndicators")) {
    for (int32_t q = 0; q < kILCDQualityIndicatorCount; ++q) {
      const std::string value = indicators->GetString(kILCDQualityIndicatorNames[static_cast<size_t>(q)], "");
      if (value.empty()) continue;
      auto indicator = std::make_unique<TILCDQualityIndicator>(this);
      indicator->Indicator = static_cast<uint8_t>(q);
      indicator->Value = QualityValueFromName(value);
      indicators_.push_back(std::move(indicator));
    }
  }
  ReadReviewerRefsFromJSON(source);
  ReadReportRefFromJSON(source);
}

uint8_t TILCDReview::ReviewTypeFromName(std::string_view name) {
  const int32_t type = IndexOfName(kILCDReviewTypeNames, name);
  if (type < 0) throw EInvalidArgumentException(Quoted(name));
  return static_cast<uint8_t>(type);
}

uint8_t TILCDReview::QualityValueFromName(std::string_view name) {
  const int32_t value = IndexOfName(kILCDQualityValueNames, name);
  if (value < 0) throw EInvalidArgumentException("unknown name: <" + std::string(name) + ">");
  return static_cast<uint8_t>(value);
}

// ---- scopes

namespace {

// Puts the entry at its place by number, or, when an entry of that number
// is there already, merges it into that one (`merge` (kept, added)) and frees
// it. So a list holds each number once, in ascending order.
template <class T, class Merge>
void InsertEntry(std::vector<std::unique_ptr<T>>& entries, std::unique_ptr<T> entry, uint8_t T::*number,
                 Merge merge) {
  assert(entry != nullptr && "a review list takes no nil entry");
  const auto at = std::find_if(entries.begin(), entries.end(),
                               [&](const std::unique_ptr<T>& kept) { return (*kept).*number >= (*entry).*number; });
  if (at != entries.end() && (**at).*number == (*entry).*number)
    merge(**at, *entry);
  else
    entries.insert(at, std::move(entry));
}

}  // namespace

TILCDScope* TILCDReview::GetScope(int32_t index) const {
  return index >= 0 && index < ScopeCount() ? scopes_[static_cast<size_t>(index)].get() : nullptr;
}

TILCDScope* TILCDReview::FindScope(int32_t scope) const {
  for (const auto& entry : scopes_)
    if (entry->Scope == scope) return entry.get();
  return nullptr;
}

int32_t TILCDReview::IndexOfScope(int32_t scope) const {
  for (int32_t i = ScopeCount() - 1; i >= 0; --i)
    if (scopes_[static_cast<size_t>(i)]->Scope == scope) return i;
  return -1;
}

void TILCDReview::AddScope(std::unique_ptr<TILCDScope> entry) {
  InsertEntry(scopes_, std::move(entry), &TILCDScope::Scope, [](TILCDScope& kept, const TILCDScope& added) {
    kept.Methods = static_cast<TILCDMethods>(kept.Methods | added.Methods);
  });
}

void TILCDReview::DeleteScope(int32_t index) {
  if (index >= 0 && index < ScopeCount()) scopes_.erase(scopes_.begin() + index);
}

TILCDMethods TILCDReview::GetScopeMethods(int32_t scope) const {
  const TILCDScope* entry = FindScope(scope);
  return entry != nullptr ? entry->Methods : 0;
}

std::string TILCDReview::GetScopeMethodsCaption(int32_t scope) const {
  const TILCDMethods methods = GetScopeMethods(scope);
  std::string caption;
  for (int32_t m = 0; m < kILCDMethodCount; ++m)
    if ((methods & (1u << m)) != 0)
      caption += (caption.empty() ? "" : ", ") + GetEnumValueCaption(kILCDMethodCaptions, m);
  return caption;
}

void TILCDReview::SetScopeMethods(int32_t scope, TILCDMethods methods) {
  const int32_t index = IndexOfScope(scope);
  if (index >= 0) {
    if (methods != 0)
      scopes_[static_cast<size_t>(index)]->Methods = methods;
    else
      DeleteScope(index);
    return;
  }
  if (methods == 0 || !InRange(scope, kILCDScopeCount)) return;
  auto entry = std::make_unique<TILCDScope>(this);
  entry->Scope = static_cast<uint8_t>(scope);
  entry->Methods = methods;
  AddScope(std::move(entry));
}

// ---- quality indicators

TILCDQualityIndicator* TILCDReview::GetQualityIndicator(int32_t index) const {
  return index >= 0 && index < QualityIndicatorCount() ? indicators_[static_cast<size_t>(index)].get() : nullptr;
}

TILCDQualityIndicator* TILCDReview::FindQualityIndicator(int32_t indicator) const {
  for (const auto& entry : indicators_)
    if (entry->Indicator == indicator) return entry.get();
  return nullptr;
}

int32_t TILCDReview::IndexOfQualityIndicator(int32_t indicator) const {
  for (int32_t i = QualityIndicatorCount() - 1; i >= 0; --i)
    if (indicators_[static_cast<size_t>(i)]->Indicator == indicator) return i;
  return -1;
}

void TILCDReview::AddQualityIndicator(std::unique_ptr<TILCDQualityIndicator> entry) {
  // Of two ratings the one that sorted first stays: the lower value number.
  InsertEntry(indicators_, std::move(entry), &TILCDQualityIndicator::Indicator,
              [](TILCDQualityIndicator& kept, const TILCDQualityIndicator& added) {
                kept.Value = std::min(kept.Value, added.Value);
              });
}

uint8_t TILCDReview::GetQualityValue(int32_t indicator) const {
  const TILCDQualityIndicator* entry = FindQualityIndicator(indicator);
  return entry != nullptr ? entry->Value : kILCDQualityUnknown;
}

void TILCDReview::SetQualityValue(int32_t indicator, uint8_t value) {
  if (TILCDQualityIndicator* entry = FindQualityIndicator(indicator)) {
    entry->Value = value;
    return;
  }
  if (!InRange(indicator, kILCDQualityIndicatorCount)) return;
  auto entry = std::make_unique<TILCDQualityIndicator>(this);
  entry->Indicator = static_cast<uint8_t>(indicator);
  entry->Value = value;
  AddQualityIndicator(std::move(entry));
}

// ---- reviewers

TKuvoObject* TILCDReview::GetReviewer(int32_t index) const {
  const TKuvoObject* object = GetOwnerObject();
  if (object == nullptr || index < 0 || index >= ReviewerCount()) return nullptr;
  const int32_t position = Reviewers[static_cast<size_t>(index)];
  if (position < 0 || position >= object->GetPropertyObjectCount(kILCDReviewerKey)) return nullptr;
  TKuvoObject* user = object->GetPropertyObject(position, kILCDReviewerKey);
  return dynamic_cast<TUser*>(user) != nullptr ? user : nullptr;
}

void TILCDReview::AddReviewer(TKuvoObject* user) {
  TKuvoObject* object = GetOwnerObject();
  if (user == nullptr || object == nullptr) return;
  const int32_t count = object->GetPropertyObjectCount(kILCDReviewerKey);
  int32_t position = count;
  for (int32_t i = 0; i < count; ++i)
    if (object->GetPropertyObject(i, kILCDReviewerKey) == nullptr) {
      position = i;
      break;
    }
  object->SetPropertyObject(position, kILCDReviewerKey, user);
  Reviewers.push_back(position);
}

void TILCDReview::DeleteReviewer(int32_t index) {
  if (index < 0 || index >= ReviewerCount()) return;
  const int32_t removed = Reviewers[static_cast<size_t>(index)];
  TKuvoObject* object = GetOwnerObject();
  if (object != nullptr && removed >= 0 && removed < object->GetPropertyObjectCount(kILCDReviewerKey))
    object->SetPropertyObject(removed, kILCDReviewerKey, nullptr);
  auto renumber = [removed](TILCDReview& review) {
    for (int32_t& position : review.Reviewers)
      if (position > removed) --position;
  };
  if (TILCDValidation* validation = OwnerValidation()) {
    for (int32_t i = 0; i < validation->Count(); ++i) renumber(*validation->GetReview(i));
  } else {
    renumber(*this);
  }
  Reviewers.erase(Reviewers.begin() + index);
}

void TILCDReview::MoveReviewer(int32_t index, bool down) {
  const int32_t other = down ? index + 1 : index - 1;
  if (index < 0 || index >= ReviewerCount() || other < 0 || other >= ReviewerCount()) return;
  std::swap(Reviewers[static_cast<size_t>(index)], Reviewers[static_cast<size_t>(other)]);
}

// ---------------------------------------------------------------- the validation

TILCDValidation::TILCDValidation(TKuvoObject* owner) : TILCDProperty(owner) {}

TILCDValidation::TILCDValidation(TKuvoObject* owner, std::string_view text, int32_t version)
    : TILCDProperty(owner) {
  FromText(text, version);
}

void TILCDValidation::Clear() { reviews_.clear(); }

std::string TILCDValidation::ToText() const {
  if (reviews_.empty()) return {};
  std::string text = IntToText(Count());
  for (const auto& review : reviews_) text += "," + QuoteField(review->ToText());
  return text;
}

void TILCDValidation::FromText(std::string_view text, int32_t version) {
  size_t pos = 0;
  const int32_t count = GetNextBoundedCountField(text, pos);
  for (int32_t i = 0; i < count && FieldLeft(text, pos); ++i) {
    const std::string field = GetNextField(text, pos);
    Add(std::make_unique<TILCDReview>(this, field, version));
  }
}

void TILCDValidation::WriteToJSON(TJSONObjectSOAdapter& target) const {
  TJSONArraySOAdapter* array = target.AddArray("reviews");
  for (int32_t i = 0; i < Count(); ++i) reviews_[static_cast<size_t>(i)]->WriteToJSON(*array->AddObject(), i);
}

void TILCDValidation::ReadFromJSON(TJSONObjectSOAdapter& source) {
  TJSONArraySOAdapter* array = source.GetArray("reviews");
  if (array == nullptr) return;
  for (int32_t i = 0; i < array->Count(); ++i) {
    TJSONObjectSOAdapter* item = array->GetItem(i);
    if (item == nullptr) continue;
    std::unique_ptr<TILCDReview> review = CreateReview();
    review->ReadFromJSON(*item);
    Add(std::move(review));
  }
}

void TILCDValidation::Notify(int32_t arg) {
  for (const auto& review : reviews_) review->Notify(arg);
}

std::unique_ptr<TILCDReview> TILCDValidation::CreateReview() { return std::make_unique<TILCDReview>(this); }

TILCDReview* TILCDValidation::GetReview(int32_t index) const {
  return index >= 0 && index < Count() ? reviews_[static_cast<size_t>(index)].get() : nullptr;
}

int32_t TILCDValidation::Add(std::unique_ptr<TILCDReview> review) {
  review->SetOwnerEntry(this);
  reviews_.push_back(std::move(review));
  return Count() - 1;
}

void TILCDValidation::Delete(int32_t index) {
  if (index >= 0 && index < Count()) reviews_.erase(reviews_.begin() + index);
}

}  // namespace kuvo
