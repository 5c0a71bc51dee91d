#include "exchange/ilcd_review_frame.h"

#include <algorithm>

#include "foundation/collation.h"
#include "foundation/messages.h"
#include "foundation/stream_fields.h"
#include "foundation/strings.h"
#include "model/core/kuvo_object.h"
#include "model/core/object_cache_interface.h"
#include "model/core/object_type.h"
#include "model/core/property_types.h"
#include "model/core/user.h"

namespace kuvo {

namespace {

constexpr const char* kTypeOfReview = "Type of review";
constexpr const char* kScopeOfReview = "Scope of review";
constexpr const char* kMethodsOfReview = "Method(s) of review";
constexpr const char* kQualityIndicators = "Quality indicators";
constexpr const char* kValue = "Value";
constexpr const char* kReviewDetails = "Review details";
constexpr const char* kReviewerName = "Reviewer name and institution";
constexpr const char* kOtherReviewDetails = "Other review details";
constexpr const char* kReviewHeading = "Review";
constexpr const char* kAddItem = "Add";
constexpr const char* kCrLf = "\r\n";
// The object's list 11 with positions kept: a review's report stays at the
// review's position.
constexpr int32_t kReportKeyPositional = 1000 + kILCDReportKey;
// Heights of one review's panel: type row, two grids, two memos, the
// reviewer list and the report edit, each followed by 6 pixels.
constexpr int32_t kPanelHeight = 6 + (21 + 6) + (17 * TILCDReviewFrame::ScopeGridRows + 6) +
                                 (17 * TILCDReviewFrame::QualityGridRows + 6) + (85 + 6) + (83 + 6) + (85 + 6) +
                                 (21 + 6);

// ---- reading clipboard text (positions are 0-based byte offsets)

void SkipBlanks(const std::string& text, size_t& pos) {
  while (pos < text.size() && text[pos] == ' ') ++pos;
}

// After blanks, the text at `pos` starts with the token (without regard to
// case); `pos` moves past it when it does.
bool MatchTokenAt(const std::string& text, std::string_view token, size_t& pos) {
  SkipBlanks(text, pos);
  if (pos + token.size() > text.size() || !SameText(std::string_view(text).substr(pos, token.size()), token))
    return false;
  pos += token.size();
  return true;
}

// After blanks, the field up to the next TAB or CR (or the end).
std::string ReadField(const std::string& text, size_t& pos) {
  SkipBlanks(text, pos);
  size_t end = pos;
  while (end < text.size() && text[end] != '\t' && text[end] != '\r') ++end;
  std::string field = text.substr(pos, end - pos);
  pos = end;
  return field;
}

void SkipTab(const std::string& text, size_t& pos) {
  if (pos < text.size() && text[pos] == '\t') ++pos;
}

void SkipToNextLine(const std::string& text, size_t& pos) {
  const size_t at = text.find(kCrLf, pos);
  pos = at == std::string::npos ? text.size() : at + 2;
}

bool LineBeginsWith(const std::string& text, size_t line_start, std::string_view token) {
  size_t pos = line_start;
  return MatchTokenAt(text, token, pos);
}

// The trimmed text from `pos` up to the next line (after the first) that
// begins with the token; `pos` moves past the token. False when no such line
// follows.
bool ReadTextUntilToken(const std::string& text, std::string_view token, size_t& pos, std::string& out) {
  size_t line = text.find(kCrLf, pos);
  while (line != std::string::npos) {
    const size_t start = line + 2;
    if (LineBeginsWith(text, start, token)) {
      out = TrimWhite(std::string_view(text).substr(pos, line - pos));
      pos = start;
      MatchTokenAt(text, token, pos);
      return true;
    }
    line = text.find(kCrLf, start);
  }
  out = TrimWhite(std::string_view(text).substr(pos));
  pos = text.size();
  return false;
}

// The comma-separated parts of a field, read as stream fields are (blanks
// before a part skipped, double-quoted parts allowed).
std::vector<std::string> SplitCommaField(const std::string& field) {
  std::vector<std::string> parts;
  for (size_t pos = 0; pos < field.size();) {
    const size_t before = pos;
    parts.push_back(TrimWhite(GetNextField(field, pos)));
    if (pos == before) break;
  }
  return parts;
}

// The value of a caption within 0 .. count - 1; -1 otherwise.
int32_t CaptionValue(int32_t kind, const std::string& caption, int32_t count) {
  const int32_t value = FindEnumValueByCaption(kind, caption);
  return value >= 0 && value < count ? value : -1;
}

// One review of clipboard text into `review`; false at the first fault.
bool ParseOneReview(const std::string& text, size_t& pos, TILCDReview& review) {
  if (!MatchTokenAt(text, kTypeOfReview, pos)) return false;
  SkipTab(text, pos);
  const int32_t type = CaptionValue(kILCDReviewTypeCaptions, ReadField(text, pos), kILCDReviewTypeCount);
  if (type < 0) return false;
  review.ReviewType = static_cast<uint8_t>(type);
  SkipToNextLine(text, pos);

  // Scopes, up to the quality heading.
  if (!MatchTokenAt(text, kScopeOfReview, pos)) return false;
  SkipTab(text, pos);
  if (!MatchTokenAt(text, kMethodsOfReview, pos)) return false;
  SkipToNextLine(text, pos);
  while (!LineBeginsWith(text, pos, kQualityIndicators)) {
    if (pos >= text.size()) return false;
    const int32_t scope = CaptionValue(kILCDScopeCaptions, ReadField(text, pos), kILCDScopeCount);
    if (scope < 0) return false;
    SkipTab(text, pos);
    for (const std::string& part : SplitCommaField(ReadField(text, pos))) {
      if (part.empty()) continue;
      const int32_t method = CaptionValue(kILCDMethodCaptions, part, kILCDMethodCount);
      if (method < 0) return false;
      review.SetScopeMethods(scope, static_cast<TILCDMethods>(review.GetScopeMethods(scope) | (1u << method)));
    }
    SkipToNextLine(text, pos);
  }

  // Quality indicators, up to the details heading.
  if (!MatchTokenAt(text, kQualityIndicators, pos)) return false;
  SkipTab(text, pos);
  if (!MatchTokenAt(text, kValue, pos)) return false;
  SkipToNextLine(text, pos);
  while (true) {
    size_t heading = pos;
    if (MatchTokenAt(text, kReviewDetails, heading)) {
      pos = heading;
      break;
    }
    if (pos >= text.size()) return false;
    const int32_t indicator =
        CaptionValue(kILCDQualityIndicatorCaptions, ReadField(text, pos), kILCDQualityIndicatorCount);
    if (indicator < 0) return false;
    SkipTab(text, pos);
    const int32_t value =
        CaptionValue(kILCDQualityValueCaptions, TrimWhite(ReadField(text, pos)), kILCDQualityValueCount);
    if (value < 0) return false;
    review.SetQualityValue(indicator, static_cast<uint8_t>(value));
    SkipToNextLine(text, pos);
  }
  SkipToNextLine(text, pos);

  std::string details;
  if (!ReadTextUntilToken(text, kReviewerName, pos, details)) return false;
  review.Texts[TILCDReview::ILCDrspDetails] = details;
  SkipToNextLine(text, pos);
  // Reviewer names are not taken over.
  while (!LineBeginsWith(text, pos, kOtherReviewDetails)) {
    if (pos >= text.size()) return false;
    SkipToNextLine(text, pos);
  }
  SkipToNextLine(text, pos);
  std::string other;
  if (!ReadTextUntilToken(text, kReviewHeading, pos, other)) return false;
  review.Texts[TILCDReview::ILCDrspSubsequentDetails] = other;
  SkipTab(text, pos);
  ReadField(text, pos);  // the report's name
  SkipToNextLine(text, pos);
  return true;
}

}  // namespace

TILCDReviewFrame::TILCDReviewFrame(IReviewFrameHost* host) : host_(host) {}

TILCDReviewFrame::~TILCDReviewFrame() = default;

void TILCDReviewFrame::SetValidation(std::unique_ptr<TILCDValidation> validation) {
  validation_ = std::move(validation);
}

// The review of a built panel: handlers ignore indexes of no panel.
TILCDReview* TILCDReviewFrame::Review(int32_t index) const {
  if (validation_ == nullptr || index < 0 || static_cast<size_t>(index) >= panels_.size()) return nullptr;
  return validation_->GetReview(index);
}

TKuvoObject* TILCDReviewFrame::Object() const { return host_ != nullptr ? host_->CurrentObject() : nullptr; }

bool TILCDReviewFrame::IsEditable() const {
  if (host_ == nullptr) return true;
  return !host_->IsReadOnly() && host_->CanEdit(host_->CurrentObject());
}

void TILCDReviewFrame::StoreValidationText() {
  TKuvoObject* object = Object();
  if (object == nullptr || validation_ == nullptr) return;
  object->SetStringProperty(kILCDTextProperty, validation_->ToText());
  host_->SetModified(true);
}

// ---------------------------------------------------------------- panels

void TILCDReviewFrame::BuildReviewControls() {
  panels_.clear();
  const int32_t count = validation_ != nullptr ? validation_->Count() : 0;
  TKuvoObject* object = Object();
  for (int32_t i = 0; i < count; ++i) {
    const TILCDReview& review = *validation_->GetReview(i);
    TReviewPanel panel;
    panel.TypeIndex = review.ReviewType;
    panel.Details = review.Texts[TILCDReview::ILCDrspDetails];
    panel.OtherDetails = review.Texts[TILCDReview::ILCDrspSubsequentDetails];
    for (int32_t r = 0; r < review.ReviewerCount(); ++r)
      if (TKuvoObject* user = review.GetReviewer(r)) panel.Reviewers.push_back({user->GetDisplayNameWithType(), user});
    panel.Reviewers.push_back({kAddItem, nullptr});
    if (object != nullptr && i < object->GetPropertyObjectCount(kILCDReportKey))
      if (const TKuvoObject* report = object->GetPropertyObject(i, kILCDReportKey)) panel.ReportText = report->GetName();
    panels_.push_back(std::move(panel));
  }
}

int32_t TILCDReviewFrame::FrameHeight() const {
  return static_cast<int32_t>(panels_.size()) * kPanelHeight + ButtonPanelHeight;
}

// ---------------------------------------------------------------- grids

std::string TILCDReviewFrame::GetReviewCellText(TGridKind grid, int32_t review, int32_t column, int32_t row) const {
  if (column <= 0 || column > 2) return {};
  if (row == 0) {
    if (grid == gkScopes) return column == 1 ? kScopeOfReview : kMethodsOfReview;
    return column == 1 ? kQualityIndicators : kValue;
  }
  const TILCDReview* entry = validation_ != nullptr ? validation_->GetReview(review) : nullptr;
  if (entry == nullptr || row < 0) return {};
  if (grid == gkScopes) {
    if (row > kILCDScopeCount) return {};
    return column == 1 ? GetEnumValueCaption(kILCDScopeCaptions, row - 1) : entry->GetScopeMethodsCaption(row - 1);
  }
  if (row > kILCDQualityIndicatorCount) return {};
  return column == 1 ? GetEnumValueCaption(kILCDQualityIndicatorCaptions, row - 1)
                     : GetEnumValueCaption(kILCDQualityValueCaptions, entry->GetQualityValue(row - 1));
}

TILCDReviewFrame::TCellEditor TILCDReviewFrame::GetCellEditor(TGridKind grid, int32_t review, int32_t column,
                                                              int32_t row) const {
  TCellEditor editor;
  const TILCDReview* entry = Review(review);
  if (!IsEditable() || column != 2 || row < 1 || entry == nullptr) return editor;
  if (grid == gkScopes) {
    const TILCDMethods methods = entry->GetScopeMethods(row - 1);
    for (int32_t m = 0; m < kILCDMethodCount; ++m) {
      editor.Items.push_back(GetEnumValueCaption(kILCDMethodCaptions, m));
      editor.Checked.push_back((methods & (1u << m)) != 0);
    }
  } else {
    for (int32_t v = 0; v < kILCDQualityValueCount; ++v)
      editor.Items.push_back(GetEnumValueCaption(kILCDQualityValueCaptions, v));
    editor.ItemIndex = entry->GetQualityValue(row - 1);
  }
  return editor;
}

void TILCDReviewFrame::SetScopeMethods(int32_t review, int32_t scope, TILCDMethods methods) {
  if (TILCDReview* entry = Review(review)) {
    entry->SetScopeMethods(scope, methods);
    StoreValidationText();
  }
}

void TILCDReviewFrame::SetQualityValue(int32_t review, int32_t indicator, uint8_t value) {
  if (TILCDReview* entry = Review(review)) {
    entry->SetQualityValue(indicator, value);
    StoreValidationText();
  }
}

// ---------------------------------------------------------------- controls

void TILCDReviewFrame::ReviewTypeChange(int32_t review, int32_t item_index) {
  if (TILCDReview* entry = Review(review); entry != nullptr && item_index >= 0 && item_index < kILCDReviewTypeCount) {
    entry->ReviewType = static_cast<uint8_t>(item_index);
    panels_[static_cast<size_t>(review)].TypeIndex = item_index;
  }
  StoreValidationText();
}

void TILCDReviewFrame::MemoExit(int32_t review, int32_t which, const std::string& text) {
  TILCDReview* entry = Review(review);
  if (entry == nullptr || which < 0 || which > 1) return;
  if (static_cast<size_t>(review) < panels_.size())
    (which == 0 ? panels_[static_cast<size_t>(review)].Details : panels_[static_cast<size_t>(review)].OtherDetails) =
        text;
  // Any change counts, a change of letter case too.
  if (entry->Texts[static_cast<size_t>(which)] == text) return;
  entry->Texts[static_cast<size_t>(which)] = text;
  StoreValidationText();
}

void TILCDReviewFrame::ReviewerListClick(int32_t review, int32_t item, bool ctrl) {
  if (Review(review) == nullptr || host_ == nullptr) return;
  const auto& items = panels_[static_cast<size_t>(review)].Reviewers;
  if (item >= 0 && item < static_cast<int32_t>(items.size()) && items[static_cast<size_t>(item)].Object != nullptr) {
    if (ctrl) host_->OpenObject(items[static_cast<size_t>(item)].Object);
    return;
  }
  if (!host_->IsReadOnly() && host_->CanEdit(host_->CurrentObject())) AddReviewerByName(review, {});
}

void TILCDReviewFrame::AddReviewerByName(int32_t review, const std::string& name) {
  TILCDReview* entry = Review(review);
  if (entry == nullptr) return;
  IObjectCache* cache = GetObjectCache();
  TKuvoObject* user = !name.empty() && cache != nullptr ? cache->FindObjectByDisplayName(name, kUserTypeCode) : nullptr;
  if (user == nullptr) return;
  TReviewPanel& panel = panels_[static_cast<size_t>(review)];
  for (const TReviewerItem& item : panel.Reviewers)
    if (item.Object == user) {
      ShowWarningMessage(kReviewDoubleEntryMessage);
      return;
    }
  const int32_t position = std::max(static_cast<int32_t>(panel.Reviewers.size()) - 1, 0);
  panel.Reviewers.insert(panel.Reviewers.begin() + position, {user->GetDisplayNameWithType(), user});
  entry->AddReviewer(user);
  panel.SelectedReviewer = position;
  StoreValidationText();
}

void TILCDReviewFrame::DeleteReviewer(int32_t review, int32_t item) {
  TILCDReview* entry = Review(review);
  if (entry == nullptr) return;
  auto& items = panels_[static_cast<size_t>(review)].Reviewers;
  if (item < 0 || item >= static_cast<int32_t>(items.size()) || items[static_cast<size_t>(item)].Object == nullptr)
    return;
  if (item < entry->ReviewerCount()) entry->DeleteReviewer(item);
  items.erase(items.begin() + item);
  StoreValidationText();
}

void TILCDReviewFrame::MoveReviewer(int32_t review, int32_t item, bool up) {
  TILCDReview* entry = Review(review);
  if (entry == nullptr) return;
  auto& panel = panels_[static_cast<size_t>(review)];
  const auto count = static_cast<int32_t>(panel.Reviewers.size());
  if (item < 0 || item >= count - 1 || panel.Reviewers[static_cast<size_t>(item)].Object == nullptr) return;
  const int32_t target = up ? item - 1 : item + 1;
  if (target < 0 || target >= count - 1) return;
  entry->MoveReviewer(item, !up);
  std::swap(panel.Reviewers[static_cast<size_t>(item)], panel.Reviewers[static_cast<size_t>(target)]);
  panel.SelectedReviewer = target;
  StoreValidationText();
}

void TILCDReviewFrame::ReviewerDetails(int32_t review, int32_t item) {
  if (host_ == nullptr || static_cast<size_t>(review) >= panels_.size()) return;
  const auto& items = panels_[static_cast<size_t>(review)].Reviewers;
  if (item >= 0 && item < static_cast<int32_t>(items.size()) && items[static_cast<size_t>(item)].Object != nullptr)
    host_->OpenObject(items[static_cast<size_t>(item)].Object);
}

std::vector<bool> TILCDReviewFrame::ReviewerMenuEnabled() const {
  const bool editable = IsEditable();
  return {editable, editable, editable, editable, true};
}

void TILCDReviewFrame::SetReport(int32_t review, TKuvoObject* citation) {
  TKuvoObject* object = Object();
  if (object == nullptr) return;
  const TKuvoObject* current =
      review < object->GetPropertyObjectCount(kILCDReportKey) ? object->GetPropertyObject(review, kILCDReportKey) : nullptr;
  if (current == citation) return;
  object->SetPropertyObject(review, kReportKeyPositional, citation);
  host_->SetModified(true);
}

bool TILCDReviewFrame::ReportExit(int32_t review, const std::string& text) {
  if (Review(review) == nullptr) return true;
  const std::string name = TrimWhite(text);
  TKuvoObject* citation = nullptr;
  if (!name.empty()) {
    IObjectCache* cache = GetObjectCache();
    citation = cache != nullptr ? cache->ResolveObjectByName(name, TObjectType::Citation) : nullptr;
    if (citation == nullptr) return false;
  }
  panels_[static_cast<size_t>(review)].ReportText = citation != nullptr ? citation->GetName() : std::string();
  SetReport(review, citation);
  return true;
}

void TILCDReviewFrame::TakeChosenReport(int32_t review, TKuvoObject* citation) {
  if (citation == nullptr || Review(review) == nullptr) return;
  panels_[static_cast<size_t>(review)].ReportText = citation->GetDisplayName();
  if (TKuvoObject* object = Object()) object->SetPropertyObject(review, kReportKeyPositional, citation);
  host_->SetModified(true);
}

void TILCDReviewFrame::NewReport(int32_t review) {
  if (host_ != nullptr && Review(review) != nullptr) TakeChosenReport(review, host_->CreateNewCitation());
}

void TILCDReviewFrame::SearchReport(int32_t review) {
  if (host_ != nullptr && Review(review) != nullptr) TakeChosenReport(review, host_->SearchCitation());
}

void TILCDReviewFrame::AddReview() {
  if (validation_ == nullptr) validation_ = std::make_unique<TILCDValidation>(Object());
  validation_->Add(validation_->CreateReview());
  StoreValidationText();
  BuildReviewControls();
}

void TILCDReviewFrame::DeleteReview(int32_t review) {
  TILCDReview* entry = Review(review);
  if (entry == nullptr) return;
  for (int32_t i = entry->ReviewerCount() - 1; i >= 0; --i) entry->DeleteReviewer(i);
  validation_->Delete(review);
  if (TKuvoObject* object = Object()) {
    object->SetStringProperty(kILCDTextProperty, validation_->ToText());
    if (review < object->GetPropertyObjectCount(kILCDReportKey))
      object->SetPropertyObject(review, kILCDReportKey, nullptr);
    host_->SetModified(true);
  }
  BuildReviewControls();
}

// ---------------------------------------------------------------- clipboard

std::string TILCDReviewFrame::ReviewsToText() const {
  if (panels_.empty()) return kCrLf;
  std::string text;
  for (size_t i = 0; i < panels_.size(); ++i) {
    const auto review = static_cast<int32_t>(i);
    const TReviewPanel& panel = panels_[i];
    text += std::string(kTypeOfReview) + "\t" + GetEnumValueCaption(kILCDReviewTypeCaptions, panel.TypeIndex) + kCrLf;
    for (const auto& [grid, rows] : {std::pair{gkScopes, ScopeGridRows}, std::pair{gkQuality, QualityGridRows}}) {
      for (int32_t row = 0; row < rows; ++row)
        text += (row > 0 ? kCrLf : "") + GetReviewCellText(grid, review, 1, row) + "\t" +
                GetReviewCellText(grid, review, 2, row);
      text += kCrLf;
    }
    text += std::string(kReviewDetails) + kCrLf + panel.Details + kCrLf;
    text += kReviewerName;
    for (const TReviewerItem& item : panel.Reviewers)
      if (dynamic_cast<const TUser*>(item.Object) != nullptr) text += kCrLf + item.Text;
    text += kCrLf;
    text += std::string(kOtherReviewDetails) + kCrLf + panel.OtherDetails + kCrLf;
    text += std::string(kReviewHeading) + "\t" + panel.ReportText + kCrLf;
  }
  return text;
}

bool TILCDReviewFrame::ParseReviewText(const std::string& text, bool apply) {
  TKuvoObject* object = Object();
  if (apply) {
    if (validation_ == nullptr) validation_ = std::make_unique<TILCDValidation>(object);
    validation_->Clear();
    if (object != nullptr) {
      object->ClearPropertyObjects(kILCDReviewerKey);
      object->ClearPropertyObjects(kILCDReportKey);
    }
  }
  bool ok = true;
  size_t pos = 0;
  while (ok && pos < text.size()) {
    TILCDValidation scratch(object);
    std::unique_ptr<TILCDReview> review =
        apply ? validation_->CreateReview() : scratch.CreateReview();
    ok = ParseOneReview(text, pos, *review);
    if (ok && apply) validation_->Add(std::move(review));
  }
  if (apply) {
    BuildReviewControls();
    // The record's text goes with the paste, so object and record agree.
    StoreValidationText();
  }
  return ok;
}

}  // namespace kuvo
