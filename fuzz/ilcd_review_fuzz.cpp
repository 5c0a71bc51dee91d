// The ILCD review record of a process as outside input, in both its forms:
// input whose first non-blank character is '{' is read as the JSON form,
// anything else as the text form (string property 36), in the versions 1100,
// 1010 and 1000. The record has no owner object, so reviewers and reports
// stay positions. Properties:
// - text: record -> text -> record -> text gives the same text again, for
//   every version read; JSON: record -> JSON -> record -> JSON the same JSON;
//   reading the JSON the record wrote raises nothing;
// - the forms agree: the record read back from its own JSON has the same
//   reviews, types, scopes with their methods, ratings and (well-formed
//   UTF-8) texts as the record read from text, and written as text and read
//   again it writes the same JSON;
// - the frame shows what the JSON holds: every scope's methods and every
//   rating in its grids are those of the record read from the JSON;
// - only the record's own exception: unknown names in JSON raise
//   EInvalidArgumentException; the text form never raises.
#include <memory>
#include <string>
#include <string_view>

#include "exchange/ilcd_review_frame.h"
#include "exchange/ilcd_validation.h"
#include "foundation/errors.h"
#include "foundation/json_adapter.h"
#include "foundation/utf.h"
#include "fuzz_common.h"
#include "model/core/property_types.h"

namespace {

using namespace kuvo;

constexpr int32_t kVersions[] = {kILCDTextVersion, 1010, 1000};

std::string JSONOf(const TILCDValidation& validation) {
  TJSONObjectSOAdapter json;
  validation.WriteToJSON(json);
  return json.AsJSON();
}

// Nil for text that is no JSON object.
std::unique_ptr<TILCDValidation> FromJSON(const std::string& text) {
  std::unique_ptr<TJSONValueSOAdapter> value = ParseJSONValue(text);
  auto* object = dynamic_cast<TJSONObjectSOAdapter*>(value.get());
  if (object == nullptr) return nullptr;
  auto validation = std::make_unique<TILCDValidation>(nullptr);
  validation->ReadFromJSON(*object);
  return validation;
}

// The JSON the record wrote, read back: it must read without a fault.
std::unique_ptr<TILCDValidation> FromWrittenJSON(const std::string& json) {
  std::unique_ptr<TILCDValidation> validation;
  try {
    validation = FromJSON(json);
  } catch (const Exception& error) {
    fuzz::PropertyFailed("the JSON written cannot be read back", error.Message() + "\n" + json);
  }
  if (validation == nullptr) fuzz::PropertyFailed("the JSON written is no object", json);
  if (JSONOf(*validation) != json) fuzz::PropertyFailed("JSON read back is written differently", json);
  return validation;
}

// What the text form holds of a scope: the methods of every entry of it.
TILCDMethods ListedMethods(const TILCDReview& review, int32_t scope) {
  TILCDMethods methods = 0;
  for (int32_t i = 0; i < review.ScopeCount(); ++i)
    if (review.GetScope(i)->Scope == scope) methods = static_cast<TILCDMethods>(methods | review.GetScope(i)->Methods);
  return methods;
}

// The record read from text against the same record read back from its
// JSON, and the frame over the first against the second.
void CheckFormsAgree(std::unique_ptr<TILCDValidation> from_text, const TILCDValidation& from_json,
                     const std::string& text) {
  if (from_json.Count() != from_text->Count()) fuzz::PropertyFailed("the JSON form has other reviews", text);
  for (int32_t r = 0; r < from_text->Count(); ++r) {
    const TILCDReview& a = *from_text->GetReview(r);
    const TILCDReview& b = *from_json.GetReview(r);
    if (a.ReviewType != b.ReviewType) fuzz::PropertyFailed("the JSON form has another review type", text);
    for (int i = 0; i < 2; ++i)
      if (IsValidUtf8(a.Texts[i]) && a.Texts[i] != b.Texts[i])
        fuzz::PropertyFailed("the JSON form has another review text", text);
    if (a.ScopeCount() != b.ScopeCount() || a.QualityIndicatorCount() != b.QualityIndicatorCount())
      fuzz::PropertyFailed("the JSON form has other scope or indicator entries", text);
    for (int32_t s = 0; s < kILCDScopeCount; ++s)
      if (ListedMethods(a, s) != a.GetScopeMethods(s) || a.GetScopeMethods(s) != b.GetScopeMethods(s))
        fuzz::PropertyFailed("a scope's methods differ between the text and the JSON form", text);
    for (int32_t i = 0; i < a.ScopeCount(); ++i)
      if (a.GetScope(i)->ToText() != b.GetScope(i)->ToText())
        fuzz::PropertyFailed("the JSON form has another scope entry", text);
    for (int32_t i = 0; i < a.QualityIndicatorCount(); ++i)
      if (a.GetQualityIndicator(i)->ToText() != b.GetQualityIndicator(i)->ToText())
        fuzz::PropertyFailed("the JSON form has another rating", text);
  }
  TILCDReviewFrame frame;
  frame.SetValidation(std::move(from_text));
  frame.BuildReviewControls();
  for (int32_t r = 0; r < from_json.Count(); ++r) {
    const TILCDReview& b = *from_json.GetReview(r);
    for (int32_t s = 0; s < kILCDScopeCount; ++s)
      if (frame.GetReviewCellText(TILCDReviewFrame::gkScopes, r, 2, s + 1) != b.GetScopeMethodsCaption(s))
        fuzz::PropertyFailed("the frame shows other methods than the JSON form", text);
    for (int32_t q = 0; q < kILCDQualityIndicatorCount; ++q)
      if (frame.GetReviewCellText(TILCDReviewFrame::gkQuality, r, 2, q + 1) !=
          GetEnumValueCaption(kILCDQualityValueCaptions, b.GetQualityValue(q)))
        fuzz::PropertyFailed("the frame shows another rating than the JSON form", text);
  }
}

void ReadText(const std::string& input) {
  for (int32_t version : kVersions) {
    const std::string first = TILCDValidation(nullptr, input, version).ToText();
    auto again = std::make_unique<TILCDValidation>(nullptr, first, kILCDTextVersion);
    const std::string second = again->ToText();
    if (second != first) fuzz::PropertyFailed("text read back is written differently", first + "\n----\n" + second);
    if (version != kILCDTextVersion) continue;
    const std::unique_ptr<TILCDValidation> from_json = FromWrittenJSON(JSONOf(*again));
    CheckFormsAgree(std::move(again), *from_json, first);
  }
}

void ReadJSON(const std::string& input) {
  std::unique_ptr<TILCDValidation> read;
  try {
    read = FromJSON(input);
  } catch (const EInvalidArgumentException&) {
    return;  // an unknown name, refused with the record's own message
  } catch (const EJSONAdapterError&) {
    return;  // a top level that is no object or array
  }
  if (read == nullptr) return;  // no JSON object
  const std::string json = JSONOf(*read);
  FromWrittenJSON(json);
  const std::string text = read->ToText();
  TILCDValidation from_text(nullptr, text, kILCDTextVersion);
  if (from_text.ToText() != text) fuzz::PropertyFailed("text read back is written differently", text);
  if (JSONOf(from_text) != json) fuzz::PropertyFailed("the text form and the JSON form disagree", text + "\n" + json);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::PrepareFuzzEnvironment();
  const std::string input = fuzz::Bytes(data, size);
  const size_t first = input.find_first_not_of(" \t\r\n");
  if (first != std::string::npos && input[first] == '{')
    ReadJSON(input);
  else
    ReadText(input);
  return 0;
}
