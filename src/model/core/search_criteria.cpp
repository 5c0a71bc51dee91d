#include "model/core/search_criteria.h"

#include <algorithm>
#include <utility>

#include "foundation/collation.h"

namespace kuvo {

namespace {

// Letters, digits and '_' of ASCII, and every byte of a multi-byte UTF-8
// character (taken as a letter): a whole word is not bordered by these.
bool IsWordByte(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b >= 0x80 || (b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b == '_';
}

bool ContainsWord(std::string_view text, std::string_view word, bool whole_words) {
  for (size_t p = text.find(word); p != std::string_view::npos; p = text.find(word, p + 1)) {
    if (!whole_words) return true;
    const size_t end = p + word.size();
    const bool left_free = p == 0 || !IsWordByte(text[p - 1]);
    const bool right_free = end == text.size() || !IsWordByte(text[end]);
    if (left_free && right_free) return true;
  }
  return false;
}

}  // namespace

// ---- Descriptions ----

int32_t TSearchablePropertyDescription::SearchNumber() const {
  if (Row == nullptr) return 0;
  if (ParentRow == nullptr) return Row->SearchId;
  return ListColumnSearchId(*ParentRow, *Row);
}

TSearchablePropertyDescription* TSearchablePropertyDescriptions::Add(
    std::unique_ptr<TSearchablePropertyDescription> description) {
  items_.push_back(std::move(description));
  return items_.back().get();
}

TSearchablePropertyDescription* TSearchablePropertyDescriptions::Add(const TSearchablePropertyDescription& description) {
  return Add(std::make_unique<TSearchablePropertyDescription>(description));
}

bool TSearchablePropertyDescriptions::ContainsProperty(int32_t object_type, const TPropertyDescriptor* row,
                                                       const TPropertyDescriptor* parent_row) const {
  return std::any_of(items_.begin(), items_.end(), [&](const auto& d) {
    return d->ObjectType == object_type && d->Row == row && d->ParentRow == parent_row;
  });
}

// ---- Tree ----

TUVSPNode* TUVSPNode::AddChild(std::unique_ptr<TUVSPNode> child) {
  child->parent_ = this;
  children_.push_back(std::move(child));
  return children_.back().get();
}

TUVSPNode* TUVSPTree::AddRoot(std::unique_ptr<TUVSPNode> node) {
  roots_.push_back(std::move(node));
  return roots_.back().get();
}

TUVSPNode* TUVSPTree::AddChildToKey(std::unique_ptr<TUVSPNode> node, int32_t key) {
  TUVSPNode* root = FindRoot(key);
  return root != nullptr ? root->AddChild(std::move(node)) : nullptr;
}

TUVSPNode* TUVSPTree::FindRoot(int32_t key) const {
  for (const auto& root : roots_)
    if (root->Key == key) return root.get();
  return nullptr;
}

TUVSPPlacement TUVSPTree::GetPlacement(int32_t search_number) const {
  auto it = Placements.find(search_number);
  if (it != Placements.end()) return it->second;
  TUVSPPlacement placement;
  placement.Key = search_number;
  placement.Value = search_number;
  return placement;
}

// ---- Criteria ----

std::vector<std::string> SplitSearchWords(std::string_view text) {
  std::vector<std::string> words;
  size_t p = 0;
  while (p < text.size()) {
    while (p < text.size() && static_cast<unsigned char>(text[p]) <= ' ') ++p;
    const size_t start = p;
    while (p < text.size() && static_cast<unsigned char>(text[p]) > ' ') ++p;
    if (p > start) words.emplace_back(text.substr(start, p - start));
  }
  return words;
}

bool TSearchCriteria::MatchesSearchWords(int32_t mode, std::string_view text) const {
  const std::vector<std::string>* words = nullptr;
  if (mode == kSearchNameWords)
    words = &NameWords;
  else if (mode == kSearchPropertyTextWords)
    words = &PropertyWords;
  else
    return false;
  const std::string haystack = CaseSensitive ? std::string(text) : FoldCase(text);
  for (const std::string& word : *words) {
    if (word.empty()) continue;
    const std::string needle = CaseSensitive ? word : FoldCase(word);
    if (!ContainsWord(haystack, needle, WholeWordsOnly)) return false;
  }
  return true;
}

bool TSearchCriteria::AddFoundReference(const TGUID& guid) {
  if (!RequireAllReferences) return true;
  found_references_.insert(guid);
  return std::all_of(ReferencedObjects.begin(), ReferencedObjects.end(),
                     [this](const TGUID& g) { return found_references_.count(g) != 0; });
}

TDateTime TSearchCriteria::CurrentTime() const { return ReferenceTime != 0 ? ReferenceTime : Now(); }

}  // namespace kuvo
