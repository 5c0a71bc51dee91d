#include "model/core/documentation_links.h"

#include <algorithm>

#include "foundation/collation.h"
#include "foundation/strings.h"
#include "foundation/utils.h"

namespace kuvo {

namespace {

constexpr std::string_view kProgramFolderMacro = "<Kuvo-directory>";
constexpr std::string_view kDatabaseFolderMacro = "<DB-directory>";

bool BeginsWithText(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

}  // namespace

std::string NormalizeDocuPathMacro(std::string_view link) {
  std::string name = TrimWhite(link);
  if (name.empty() || name.front() != '<') return name;
  if (BeginsWithText(name, kProgramFolderMacro) || BeginsWithText(name, kDatabaseFolderMacro)) return name;
  const size_t close = name.find('>');
  if (close == std::string::npos) return name;
  return std::string(kDocumentationMacro) + name.substr(close + 1);
}

void TDocumentationLinks::Assign(const TDocumentationLinks& source) {
  if (&source == this) return;
  FLinks = source.FLinks;
  FLoadState = source.FLoadState;
}

void TDocumentationLinks::Add(std::string_view link) {
  if (Contains(link)) return;
  FLinks.emplace_back(link);
  FLoadState = kModified;
}

void TDocumentationLinks::Clear() {
  FLinks.clear();
  FLoadState = kModified;
}

bool TDocumentationLinks::Contains(std::string_view link) const {
  return std::any_of(FLinks.begin(), FLinks.end(), [link](const std::string& held) { return SameText(held, link); });
}

const std::string& TDocumentationLinks::GetLink(int32_t index) const {
  CheckArgRange(index, 0, GetCount() - 1, "aIndex");
  return FLinks[static_cast<size_t>(index)];
}

void TDocumentationLinks::AddLoaded(std::string_view link) {
  FLinks.emplace_back(link);
  if (FLoadState == kNotLoaded) FLoadState = kLoaded;
}

void TDocumentationLinks::Reset() {
  FLinks.clear();
  FLoadState = kNotLoaded;
}

std::string TDocumentationLinks::GetText() const {
  std::string text;
  for (const std::string& link : FLinks) {
    text += link;
    text += "\r\n";
  }
  return TrimWhite(text);
}

}  // namespace kuvo
