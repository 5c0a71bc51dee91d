#include "model/plans/plan_comment.h"

#include <vector>

#include "foundation/collation.h"
#include "foundation/json_adapter.h"
#include "foundation/kuvo_file_stream.h"
#include "foundation/number_text.h"
#include "foundation/program_settings.h"
#include "foundation/stream_fields.h"
#include "foundation/strings.h"
#include "model/core/change_report.h"
#include "model/core/object_cache_interface.h"
#include "storage/dataset_wrapper.h"
#include "storage/declared_schema_fields.h"

namespace kuvo {

TComment::TComment(TBasicPlan* plan) : TInstanceObject(plan) {
  FFontColor = static_cast<int32_t>(TKuvoSettings::Instance().DefPlanCmntFont.Color);
}

void TComment::SetBox(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  FLeft = left;
  FTop = top;
  FRight = right;
  FBottom = bottom;
}

TKuvoRootObject* TComment::FindObjectByName(std::string_view name, std::span<const TObjectType> kinds) {
  IObjectCache* cache = GetObjectCache();
  return cache != nullptr ? cache->FindObjectByQualifiedName(name, kinds) : nullptr;
}

std::unique_ptr<TInstanceObject> TComment::CreateCopy(TBasicPlan* plan) const {
  auto copy = std::make_unique<TComment>(plan);
  copy->Assign(this);
  return copy;
}

void TComment::Assign(const TInstanceObject* source) {
  if (source == nullptr || source == this) return;
  TInstanceObject::Assign(source);
  const auto* other = dynamic_cast<const TComment*>(source);
  if (other == nullptr) return;
  FColor = other->FColor;
  FFontColor = other->FFontColor;
  SetBox(other->FLeft, other->FTop, other->FRight, other->FBottom);
  FText = other->FText;
  FFramed = other->FFramed;
}

bool TComment::ContainsText(std::string_view text, bool name_only) const {
  return LowerCaseStr(FText).find(LowerCaseStr(text)) != std::string::npos;
}

void TComment::LoadFromDataSet(IDataSet& dataset) {
  WithOpenDataSet(dataset, [&] {
    TInstanceObject::LoadFromDataSet(dataset);
    FColor = dataset.GetAsInteger(fid::xPlCmnt_xColor);
    FFontColor = dataset.GetAsInteger(fid::xPlCmnt_xFontColor);
    FLeft = dataset.GetAsInteger(fid::xPlCmnt_xLeft);
    FTop = dataset.GetAsInteger(fid::xPlCmnt_xTop);
    FRight = FLeft + dataset.GetAsInteger(fid::xPlCmnt_xWidth);
    FBottom = FTop + dataset.GetAsInteger(fid::xPlCmnt_xHeight);
    FText = dataset.GetAsString(fid::xPlCmnt_xKommentar);
    FFramed = dataset.GetAsBoolean(fid::xPlCmnt_xRahmen);
  });
}

void TComment::SaveToDataSet(IDataSet& dataset) {
  SaveRowWithColumns(dataset, true, [&] { WriteColumns(dataset); });
}

void TComment::WriteColumns(IDataSet& dataset) const {
    dataset.SetAsInteger(fid::xPlCmnt_xColor, FColor);
    dataset.SetAsInteger(fid::xPlCmnt_xFontColor, FFontColor);
    dataset.SetAsInteger(fid::xPlCmnt_xLeft, FLeft);
    dataset.SetAsInteger(fid::xPlCmnt_xTop, FTop);
    dataset.SetAsInteger(fid::xPlCmnt_xWidth, FRight - FLeft);
    dataset.SetAsInteger(fid::xPlCmnt_xHeight, FBottom - FTop);
    // The memo is only rewritten when it changed.
    if (dataset.GetAsString(fid::xPlCmnt_xKommentar) != FText) dataset.SetAsString(fid::xPlCmnt_xKommentar, FText);
    dataset.SetAsBoolean(fid::xPlCmnt_xRahmen, FFramed);
}

void TComment::WriteJSON(TJSONObjectSOAdapter& adapter) const {
  TInstanceObject::WriteJSON(adapter);
  adapter.SetInteger("color", FColor);
  adapter.SetInteger("fontColor", FFontColor);
  adapter.SetInteger("left", FLeft);
  adapter.SetInteger("top", FTop);
  adapter.SetInteger("width", FRight - FLeft);
  adapter.SetInteger("height", FBottom - FTop);
  adapter.SetString("comment", FText);
  adapter.SetBoolean("framed", FFramed);
}

void TComment::ReadJSON(TJSONObjectSOAdapter& adapter) {
  TInstanceObject::ReadJSON(adapter);
  FColor = adapter.GetInteger("color", 0);
  FFontColor = adapter.GetInteger("fontColor", 0);
  FLeft = adapter.GetInteger("left", 0);
  FTop = adapter.GetInteger("top", 0);
  FRight = FLeft + adapter.GetInteger("width", 0);
  FBottom = FTop + adapter.GetInteger("height", 0);
  FText = adapter.GetString("comment", "");
  FFramed = adapter.GetBoolean("framed", false);
}

void TComment::WriteToStream(TKuvoFileStream& stream) const {
  TInstanceObject::WriteToStream(stream);
  const std::vector<std::string> lines = SplitTextLines(FText);
  const int64_t count = FText.empty() ? 0 : static_cast<int64_t>(lines.size()) + 1;
  stream.WriteLine(IntToText(FColor) + "," + IntToText(FFontColor) + "," + IntToText(FLeft) + "," + IntToText(FTop) +
                   "," + IntToText(FRight - FLeft) + "," + IntToText(FBottom - FTop) + "," + BoolToField(FFramed) +
                   "," + IntToText(count));
  if (count == 0) return;
  for (const std::string& line : lines) stream.WriteLine(QuoteField(line));
  stream.WriteLine("");
}

void TComment::ReadFromStream(const std::string& first_line, TKuvoFileStream& stream) {
  TInstanceObject::ReadFromStream(first_line, stream);
  const std::string line = stream.ReadLine();
  size_t pos = 0;
  FColor = GetNextIntField(line, pos);
  FFontColor = GetNextIntField(line, pos);
  FLeft = GetNextIntField(line, pos);
  FTop = GetNextIntField(line, pos);
  FRight = FLeft + GetNextIntField(line, pos);
  FBottom = FTop + GetNextIntField(line, pos);
  FFramed = GetNextBoolField(line, pos);
  const int32_t count = stream.ReadCountField(line, pos, "comment line");
  FText.clear();
  for (int32_t i = 0; i < count && !stream.Eof(); ++i) {
    const std::string text_line = stream.ReadLine();
    size_t field_pos = 0;
    if (i > 0) FText += "\r\n";
    FText += GetNextField(text_line, field_pos);
  }
}

void TComment::CompareTo(const TInstanceObject& other, TKuvoChangeReport& report) const {
  const auto* stored = dynamic_cast<const TComment*>(&other);
  if (stored == nullptr) return;
  const bool graphic = FFontColor != stored->FFontColor || FColor != stored->FColor || FRight != stored->FRight ||
                       FBottom != stored->FBottom || FLeft != stored->FLeft || FTop != stored->FTop ||
                       FFramed != stored->FFramed;
  const bool text = TrimWhite(FText) != TrimWhite(stored->FText);
  if (!report.FDataChanged && !report.FCompletelyChanged && (graphic || text)) report.FDataChanged = true;
  if (graphic) report.GetDetails().AddDetail("", "graphic changes", "graphic changes");
  if (text) report.GetDetails().AddDetail("Comment", FText, stored->FText);
}

}  // namespace kuvo
