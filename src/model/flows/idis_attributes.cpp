#include "model/flows/idis_attributes.h"

#include "foundation/number_text.h"
#include "foundation/strings.h"

namespace kuvo {
namespace {

constexpr std::array<const char*, 11> kTagNames = {
    "IDIS",          "IDIS-Area",    "IDIS-Fixing",   "IDIS-Fixingamount", "IDIS-Material", "IDIS-PageNo",
    "IDIS-SerialNo", "IDIS-Partname", "IDIS-Position", "IDIS-Tool",         "IDIS-Count",
};

std::string& Language() {
  static std::string language;
  return language;
}

// The block's tags when a closing tag follows the opening one; else nothing.
bool FindBlock(std::string_view text, TIDISTagPositions& found) {
  const std::string open = GetIDISOpenTag(kIDISBlock);
  const std::string close = GetIDISCloseTag(kIDISBlock);
  found = {};
  found.OpenStart = FindPos(open, text);
  if (found.OpenStart == 0) return false;
  found.OpenEnd = found.OpenStart + static_cast<int32_t>(open.size());
  found.CloseStart = FindPos(close, text, found.OpenEnd);
  if (found.CloseStart == 0) return false;
  found.CloseEnd = found.CloseStart + static_cast<int32_t>(close.size());
  return true;
}

}  // namespace

std::string GetIDISTagName(int32_t kind, int32_t number) {
  if (kind < 0 || kind >= static_cast<int32_t>(kTagNames.size())) return {};
  std::string name = kTagNames[static_cast<size_t>(kind)];
  if (number > 0) name += IntToText(number);
  return name;
}

std::string GetIDISOpenTag(int32_t kind, int32_t number) { return "<" + GetIDISTagName(kind, number) + ">"; }

std::string GetIDISCloseTag(int32_t kind, int32_t number) { return "</" + GetIDISTagName(kind, number) + ">"; }

TIDISTagPositions FindIDISTag(std::string_view text, int32_t kind, int32_t number) {
  const std::string open = GetIDISOpenTag(kind, number);
  const std::string close = GetIDISCloseTag(kind, number);
  TIDISTagPositions result;
  result.OpenStart = FindPos(open, text);
  result.OpenEnd = result.OpenStart + static_cast<int32_t>(open.size());
  result.CloseStart = FindPos(close, text);
  result.CloseEnd = result.CloseStart + static_cast<int32_t>(close.size());
  return result;
}

void SetIDISLanguage(std::string_view language) {
  if (Language() == language) return;
  TIDIS_Admin::ResetIfExists();
  Language() = std::string(language);
}

const std::string& GetIDISLanguage() { return Language(); }

// ---------------------------------------------------------------- TIDIS_Admin

namespace {
std::unique_ptr<TIDIS_Admin>& IdisHolder() {
  static std::unique_ptr<TIDIS_Admin> instance;
  return instance;
}
}  // namespace

TIDIS_Admin& TIDIS_Admin::Instance() {
  std::unique_ptr<TIDIS_Admin>& holder = IdisHolder();
  if (!holder) holder.reset(new TIDIS_Admin());
  return *holder;
}

void TIDIS_Admin::ResetIfExists() {
  if (IdisHolder()) IdisHolder()->Reset();
}

void TIDIS_Admin::Reset() {
  for (auto& list : FCatalogues) list.clear();
  FFresh = true;
}

std::string TIDIS_Admin::GetIDISBlock(std::string_view text) const {
  TIDISTagPositions at;
  if (!FindBlock(text, at)) return {};
  return TrimWhite(text.substr(static_cast<size_t>(at.OpenStart - 1),
                               static_cast<size_t>(at.CloseEnd - at.OpenStart)));
}

std::string TIDIS_Admin::RemoveIDISBlock(std::string_view text) const {
  TIDISTagPositions at;
  if (!FindBlock(text, at)) return std::string(text);
  const std::string before = TrimWhite(text.substr(0, static_cast<size_t>(at.OpenStart - 1)));
  std::string_view rest = text.substr(static_cast<size_t>(at.CloseEnd - 1));
  // Only a line break belongs to the block; any other character is text.
  if (rest.starts_with("\r\n"))
    rest.remove_prefix(2);
  else if (rest.starts_with('\r') || rest.starts_with('\n'))
    rest.remove_prefix(1);
  const std::string after = TrimWhite(rest);
  std::string joined = before;
  if (!before.empty() && !after.empty()) joined += LineBreakStr();
  joined += after;
  return TrimWhite(joined);
}

}  // namespace kuvo
