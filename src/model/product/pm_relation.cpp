#include "model/product/pm_relation.h"

#include <algorithm>
#include <cstdlib>

#include "foundation/errors.h"
#include "foundation/json_adapter.h"
#include "foundation/kuvo_file_stream.h"
#include "foundation/number_text.h"
#include "foundation/stream_fields.h"
#include "foundation/strings.h"
#include "model/core/change_report.h"
#include "model/core/model_utils.h"
#include "model/product/pm_tree.h"
#include "model/product/product_model.h"
#include "storage/dataset_wrapper.h"
#include "storage/declared_schema_fields.h"

namespace kuvo {

namespace {

// The integer of a JSON text ("source", "sink"); EConvertError for anything
// else, as the integer conversion raises it.
int32_t JsonIntText(const TJSONObjectSOAdapter& adapter, const char* key) {
  const std::string text = adapter.GetString(key, "");
  const std::optional<int32_t> value = TryTextToInt(TrimWhite(text));
  if (!value) throw EConvertError("'" + text + "' is not a valid integer value");
  return *value;
}

// Trailing blanks and line breaks removed.
std::string TrimTrailing(const std::string& text) { return TrimRight(text); }

}  // namespace

// ---------------------------------------------------------------- TPMRelation

TPMRelation::TPMRelation(int32_t id, TPMTree* tree) : FTree(tree), FRelationID(id) {
  if (TProductModel* model = GetProductModel()) model->SetDisassemblyState(1);
}

TPMRelation::~TPMRelation() {
  // A relation is freed by its tree after it left the list; one that is
  // still listed (a tree being destroyed) has nothing left to do.
}

TProductModel* TPMRelation::GetProductModel() const { return FTree != nullptr ? FTree->GetOwner() : nullptr; }

TPMPart* TPMRelation::GetPart(int32_t index) const {
  if (index < 0 || index >= GetPartCount()) return nullptr;
  return FParts[static_cast<size_t>(index)];
}

void TPMRelation::AddPart(TPMPart* part) {
  if (part != nullptr && !HasPart(part)) FParts.push_back(part);
}

bool TPMRelation::HasPart(const TPMPart* part) const {
  return std::find(FParts.begin(), FParts.end(), part) != FParts.end();
}

bool TPMRelation::RemovePart(const TPMPart* part) {
  std::erase(FParts, part);
  return FParts.size() < 2;
}

void TPMRelation::Assign(const TPMRelation& source) {
  FVisible = source.FVisible;
  FRelationID = source.FRelationID;
  FParts.clear();
  if (FTree == nullptr) return;
  for (const TPMPart* part : source.FParts)
    if (part != nullptr) AddPart(FTree->FindPartById(part->GetPartID()));
}

void TPMRelation::WriteToJSON(TJSONObjectSOAdapter& adapter) const { adapter.SetBoolean("visible", FVisible); }

void TPMRelation::ReadFromJSON(TJSONObjectSOAdapter& adapter) { FVisible = adapter.GetBoolean("visible", false); }

void TPMRelation::WriteToStream(IKuvoFileStream& stream) const {
  stream.WriteLine(BoolToField(FVisible) + "," + IntToText(GetPartCount()));
  std::string positions;
  for (size_t i = 0; i < FParts.size(); ++i) {
    if (i > 0) positions += ",";
    positions += IntToText(FTree != nullptr ? FTree->PartPosition(FParts[i]) : -1);
  }
  stream.WriteLine(positions);
}

void TPMRelation::ReadFromStream(IKuvoFileStream& stream, const std::vector<TPMPart*>& parts) {
  std::string line = stream.ReadLine();
  size_t pos = 0;
  FVisible = GetNextBoolField(line, pos);
  const std::optional<int32_t> listed = GetNextCountField(line, pos);
  line = stream.ReadLine();
  pos = 0;
  const int32_t count = stream.CheckFieldCount(listed, line, "relation part");
  FParts.reserve(static_cast<size_t>(std::clamp<int32_t>(count, 0, static_cast<int32_t>(parts.size()))));
  for (int32_t i = 0; i < count; ++i) {
    const int32_t index = GetNextIntField(line, pos);
    if (index >= 0 && index < static_cast<int32_t>(parts.size())) AddPart(parts[static_cast<size_t>(index)]);
  }
}

void TStoredRelationParts::ReadRows(IDataSet& part_rows, int32_t model_id) {
  WithOpenDataSet(part_rows, [&] {
    for (part_rows.First(); !part_rows.Eof(); part_rows.Next()) {
      if (part_rows.GetAsInteger(fid::xPMRelPart_xPM_ID) != model_id) continue;
      Numbers[part_rows.GetAsInteger(fid::xPMRelPart_xRelNr)].push_back(
          part_rows.GetAsInteger(fid::xPMRelPart_xPartNr));
    }
  });
}

void TPMRelation::ReadFromDataSet(IDataSet& relation_row, const TStoredRelationParts& stored) {
  FVisible = relation_row.GetAsBoolean(fid::xPMRelation_xVisible);
  FRelationID = relation_row.GetAsInteger(fid::xPMRelation_xLfdNr);
  const auto numbers = stored.Numbers.find(FRelationID);
  if (numbers == stored.Numbers.end()) return;
  for (const int32_t number : numbers->second) {
    const auto match = stored.Parts.find(std::abs(number));
    if (match == stored.Parts.end() || HasPart(match->second)) continue;
    if (number < 0)
      FParts.insert(FParts.begin(), match->second);
    else
      FParts.push_back(match->second);
  }
}

// ---------------------------------------------------------------- TPMConnection

std::unique_ptr<TPMRelation> TPMConnection::NewFor(int32_t id, TPMTree* tree) const {
  return std::make_unique<TPMConnection>(id, tree);
}

void TPMConnection::SetComment(const std::string& text) { FComment = TrimTrailing(text); }

double TPMConnection::GetCost() const {
  TProductModel* model = GetProductModel();
  const double rate = model != nullptr ? model->GetDisassemblyCostRate() : kDefaultDisassemblyCostRate;
  return FWorkingTime * rate / 60.0;
}

void TPMConnection::Assign(const TPMRelation& source) {
  TPMRelation::Assign(source);
  if (auto* connection = dynamic_cast<const TPMConnection*>(&source)) {
    FComment = connection->FComment;
    FName = connection->FName;
    FWorkingTime = connection->FWorkingTime;
  }
}

void TPMConnection::CompareTo(const TPMRelation& other, TKuvoChangeReport& report) const {
  auto* connection = dynamic_cast<const TPMConnection*>(&other);
  if (connection == nullptr) return;
  TKuvoChangeDetailList& details = report.GetDetails();
  details.BeginSection("Connection: " + FName);
  if (FName != connection->FName) details.AddDetail("Name", FName, connection->FName);
  if (CompareValues(FWorkingTime, connection->FWorkingTime) != 0)
    details.AddDetail("Working time", FloatToText(FWorkingTime), FloatToText(connection->FWorkingTime));
  if (GetProductModel() != nullptr && connection->GetProductModel() != nullptr &&
      CompareValues(GetCost(), connection->GetCost()) != 0)
    details.AddDetail("Disassembly costs", FloatToText(GetCost()), FloatToText(connection->GetCost()));
  if (FComment != connection->FComment) details.AddDetail("Comment", FComment, connection->FComment);
  auto has_id = [](const std::vector<TPMPart*>& parts, int32_t id) {
    return std::any_of(parts.begin(), parts.end(), [id](const TPMPart* part) { return part->GetPartID() == id; });
  };
  for (const TPMPart* part : FParts)
    if (!has_id(connection->FParts, part->GetPartID())) details.AddDetail("Part", part->GetCaption(), "not present");
  for (const TPMPart* part : connection->FParts)
    if (!has_id(FParts, part->GetPartID())) details.AddDetail("Part", "not present", part->GetCaption());
  details.EndSection();
}

void TPMConnection::WriteToJSON(TJSONObjectSOAdapter& adapter) const {
  TPMRelation::WriteToJSON(adapter);
  adapter.SetString("name", FName);
  adapter.SetDouble("workingTimeMinutes", FWorkingTime);
  adapter.SetString("comment", FComment);
  adapter.SetInteger("disassemblingStep", FDisassemblingStep);
  adapter.SetBoolean("precedenceIncluded", FPrecedenceIncluded);
  TJSONArraySOAdapter* parts = adapter.AddArray("parts");
  for (const TPMPart* part : FParts) parts->AddString(IntToText(part->GetPartID()));
}

void TPMConnection::ReadFromJSON(TJSONObjectSOAdapter& adapter) {
  TPMRelation::ReadFromJSON(adapter);
  FName = adapter.GetString("name", "");
  FWorkingTime = adapter.GetDouble("workingTimeMinutes", 0.0);
  SetComment(adapter.GetString("comment", ""));
  FDisassemblingStep = adapter.GetInteger("disassemblingStep", 0);
  FPrecedenceIncluded = adapter.GetBoolean("precedenceIncluded", false);
  TJSONArraySOAdapter* parts = adapter.GetArray("parts");
  if (parts == nullptr) return;
  FParts.clear();
  const TJsonValue& values = parts->Value();
  for (size_t i = 0; i < values.Count(); ++i) {
    const TJsonValue entry = values.Item(i);
    std::optional<int32_t> id;
    if (entry.IsString())
      id = TryTextToInt(TrimWhite(entry.AsString()));
    else if (entry.Kind() == TJsonKind::Integer)
      id = static_cast<int32_t>(entry.AsInteger());
    if (id && FTree != nullptr) AddPart(FTree->FindPartById(*id));
  }
}

void TPMConnection::WriteToStream(IKuvoFileStream& stream) const {
  TPMRelation::WriteToStream(stream);
  const std::vector<std::string> lines = FComment.empty() ? std::vector<std::string>{} : SplitTextLines(FComment);
  stream.WriteLine(QuoteField(FName) + "," + QuoteField(FloatToText(FWorkingTime)) + "," +
                   IntToText(static_cast<int64_t>(lines.size())));
  for (const std::string& line : lines) stream.WriteLine(QuoteField(line));
}

void TPMConnection::ReadFromStream(IKuvoFileStream& stream, const std::vector<TPMPart*>& parts) {
  TPMRelation::ReadFromStream(stream, parts);
  const std::string line = stream.ReadLine();
  size_t pos = 0;
  std::string scratch;
  FName.assign(GetNextFieldView(line, pos, scratch));
  FWorkingTime = GetNextFloatField(line, pos);
  const int32_t count = stream.ReadCountField(line, pos, "connection comment line");
  std::string comment;
  for (int32_t i = 0; i < count; ++i) {
    stream.RequireItem(i, count, "connection comment lines");
    const std::string comment_line = stream.ReadLine();
    size_t comment_pos = 0;
    comment += (i > 0 ? "\r\n" : "") + GetNextField(comment_line, comment_pos);
  }
  if (count > 0 || !FComment.empty()) SetComment(comment);
}

void TPMConnection::ReadFromDataSet(IDataSet& relation_row, const TStoredRelationParts& stored) {
  TPMRelation::ReadFromDataSet(relation_row, stored);
  FName = relation_row.GetAsString(fid::xPMRelation_xName);
  SetComment(relation_row.GetAsString(fid::xPMRelation_xKommentar));
  FWorkingTime = relation_row.GetAsFloat(fid::xPMRelation_xArbZeit);
  FDisassemblingStep = 0;
  FPrecedenceIncluded = false;
}

// ---------------------------------------------------------------- TPMprecedence

std::unique_ptr<TPMRelation> TPMprecedence::NewFor(int32_t id, TPMTree* tree) const {
  return std::make_unique<TPMprecedence>(id, tree);
}

std::string TPMprecedence::GetName(const TPMPart* relative_to) const {
  const TPMPart* other = relative_to == GetPart(0) ? GetPart(1) : GetPart(0);
  return other != nullptr ? other->GetCaption() : std::string();
}

void TPMprecedence::WriteToJSON(TJSONObjectSOAdapter& adapter) const {
  TPMRelation::WriteToJSON(adapter);
  const TPMPart* source = GetPart(0);
  const TPMPart* sink = GetPart(1);
  adapter.SetString("source", source != nullptr ? IntToText(source->GetPartID()) : std::string());
  adapter.SetString("sink", sink != nullptr ? IntToText(sink->GetPartID()) : std::string());
}

void TPMprecedence::ReadFromJSON(TJSONObjectSOAdapter& adapter) {
  TPMRelation::ReadFromJSON(adapter);
  const int32_t source = JsonIntText(adapter, "source");
  const int32_t sink = JsonIntText(adapter, "sink");
  FParts.clear();
  if (FTree == nullptr) return;
  AddPart(FTree->FindPartById(source));
  AddPart(FTree->FindPartById(sink));
}

// ---------------------------------------------------------------- order

int CompareRelations(const TPMRelation* a, const TPMRelation* b) {
  const int kind_a = dynamic_cast<const TPMConnection*>(a) != nullptr ? 1 : 2;
  const int kind_b = dynamic_cast<const TPMConnection*>(b) != nullptr ? 1 : 2;
  if (kind_a != kind_b) return kind_a < kind_b ? -1 : 1;
  int32_t i = 0;
  while (i < a->GetPartCount() && i < b->GetPartCount() && a->GetPart(i) == b->GetPart(i)) ++i;
  const bool a_ended = i >= a->GetPartCount();
  const bool b_ended = i >= b->GetPartCount();
  if (a_ended || b_ended) return a_ended == b_ended ? 0 : (a_ended ? -1 : 1);
  const TPMPart* part_a = a->GetPart(i);
  const TPMPart* part_b = b->GetPart(i);
  TPMTree* tree_a = part_a->GetTree();
  TPMTree* tree_b = part_b->GetTree();
  const int32_t index_a = tree_a != nullptr ? tree_a->PartPosition(part_a) : -1;
  const int32_t index_b = tree_b != nullptr ? tree_b->PartPosition(part_b) : -1;
  return index_a < index_b ? -1 : (index_a > index_b ? 1 : 0);
}

}  // namespace kuvo
