#include "exchange/bil_val_text_export.h"

#include <array>
#include <exception>
#include <optional>

#include "foundation/collation.h"
#include "foundation/file_utils.h"
#include "foundation/messages.h"
#include "foundation/number_text.h"
#include "foundation/options_store.h"
#include "foundation/strings.h"
#include "platform/xml/xml.h"

namespace kuvo {

namespace {

constexpr std::array<const char*, 6> kPPIKindNames = {"Name",       "GUID",        "InputNames",
                                                      "InputUnits", "OutputNames", "OutputUnits"};

std::string Attribute(const xml::Element& element, const char* name) {
  return element.FindAttribute(name).value_or("");
}

TGUID GuidAttribute(const xml::Element& element, const char* name) {
  TGUID guid{};
  if (!TryStrToGuid(Attribute(element, name), guid)) guid = TGUID{};
  return guid;
}

// The first child element of that name (exact, as attribute names).
std::optional<xml::Element> SettingsElement(const xml::Element& column, const char* name,
                                            std::vector<std::string>* messages) {
  for (const xml::Element& child : column.Children())
    if (child.Name() == name) return child;
  if (messages != nullptr) messages->push_back(std::string("Settings node '") + name + "' not found");
  return std::nullopt;
}

void ReadColumn(const xml::Element& element, TKuvoBilValTextExportColDef& column,
                std::vector<std::string>* messages) {
  column.Name = TrimWhite(Attribute(element, "name"));
  column.Unit = TrimWhite(Attribute(element, "unit"));
  column.Invert = Attribute(element, "invert") == "1";
  const std::string kind = Attribute(element, "kind");
  if (SameText(kind, "PPI")) {
    column.Kind = bvckPPI;
    if (auto settings = SettingsElement(element, "PPISettings", messages)) {
      const std::string ppi = Attribute(*settings, "kind");
      for (size_t i = 0; i < kPPIKindNames.size(); ++i)
        if (SameText(ppi, kPPIKindNames[i])) column.PPIKind = static_cast<uint8_t>(i);
    }
  } else if (SameText(kind, "Quantity")) {
    column.Kind = bvckQuantity;
    if (auto settings = SettingsElement(element, "QuantitySettings", messages))
      column.QuantityGuid = GuidAttribute(*settings, "Guid");
  } else if (SameText(kind, "Evaluation")) {
    column.Kind = bvckEvaluation;
    if (auto settings = SettingsElement(element, "EvaluationSettings", messages)) {
      column.EvalGuid = GuidAttribute(*settings, "EvalGuid");
      column.NormGuid = GuidAttribute(*settings, "NormGuid");
    }
  } else if (SameText(kind, "empty")) {
    column.Kind = bvckEmpty;
  } else if (messages != nullptr) {
    messages->push_back("Invalid value for attribute 'kind'");
  }
}

}  // namespace

TKuvoBilValTextExportColDef& TKuvoBilValTextExport::AddColumn() {
  columns_.push_back(std::make_unique<TKuvoBilValTextExportColDef>());
  return *columns_.back();
}

bool TKuvoBilValTextExport::LoadFromFile(const std::string& file_name, std::vector<std::string>* messages) {
  FileName = file_name;
  const xml::Document document = xml::Document::LoadFile(ToNativePath(file_name));
  const xml::Element root = document.Root();
  if (!root || !SameText(root.Name(), "KuvoExportDefs")) return true;
  if (std::optional<std::string> name = root.FindAttribute("name")) Name = *name;
  for (const xml::Element& child : root.Children())
    if (SameText(child.Name(), "Column")) ReadColumn(child, AddColumn(), messages);
  return true;
}

int32_t TKuvoBilValTextExportList::Add(std::unique_ptr<TKuvoBilValTextExport> item) {
  items_.push_back(std::move(item));
  return Count() - 1;
}

TKuvoBilValTextExport* TKuvoBilValTextExportList::GetItem(int32_t index) const {
  return index >= 0 && index < Count() ? items_[static_cast<size_t>(index)].get() : nullptr;
}

void TKuvoBilValTextExportList::Clear() {
  while (!items_.empty()) items_.pop_back();
}

void TKuvoBilValTextExportList::LoadFromSettings() { LoadFromSettings(TOptionsStore::Instance()); }

void TKuvoBilValTextExportList::LoadFromSettings(TOptionsStore& store) {
  Clear();
  for (int32_t n = 1;; ++n) {
    const std::string file_name =
        store.GetValueDef(TOptionsKey::FromString(kBVEexportKeyPrefix + IntToText(n)), kBVEexportNoKey).AsString();
    if (file_name == kBVEexportNoKey) break;
    if (!FileExistsLong(file_name)) continue;
    auto definition = std::make_unique<TKuvoBilValTextExport>();
    try {
      definition->LoadFromFile(file_name, nullptr);
    } catch (const std::exception& error) {
      // Any file that cannot be read (malformed, unreadable, no file at all)
      // is told and skipped; the other definitions still load.
      std::string text = kBilValFileUnreadableFormat;
      text.replace(text.find("%s"), 2, file_name);
      text.replace(text.find("%s"), 2, error.what());
      ShowErrorMessage(text);
      continue;
    }
    Add(std::move(definition));
  }
  if (OnChange) OnChange(*this);
}

}  // namespace kuvo
