#include "model/core/search_criteria.h"

#include <algorithm>
#include <utility>

#include "foundation/collation.h"

namespace kuvo {

namespace {

// The characters that end a word for WholeWordsOnly: blank . , ! ? ( ) [ ] { }
// " ' < > ; : * ~ = \\ / § $ % & ^ °. Tab and line breaks do not, nor does
// the hyphen, so "A-B" holds no whole word "A".
constexpr std::string_view kWordSeparators[] = {" ", ".", ",", "!", "?", "(", ")", "[", "]", "{",
                                                "}", "\"", "'", "<", ">", ";", ":", "*", "~", "=",
                                                "\\", "/", "\u00A7", "$", "%", "&", "^", "\u00B0"};

bool IsSeparator(std::string_view character) {
  for (std::string_view separator : kWordSeparators)
    if (character == separator) return true;
  return false;
}

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The UTF-8 character that ends just before `end`.
std::string_view CharacterBefore(std::string_view text, size_t end) {
  size_t start = end - 1;
  while (start > 0 && IsContinuationByte(text[start])) --start;
  return text.substr(start, end - start);
}

// The UTF-8 character that starts at `start`.
std::string_view CharacterAt(std::string_view text, size_t start) {
  size_t end = start + 1;
  while (end < text.size() && IsContinuationByte(text[end])) ++end;
  return text.substr(start, end - start);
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

bool TSearchCriteria::ContainsWholeWord(std::string_view word, std::string_view text) {
  if (word.empty()) return false;
  // Every occurrence is judged: "PUMPS PUMP" holds the whole word "PUMP".
  for (size_t p = text.find(word); p != std::string_view::npos; p = text.find(word, p + 1)) {
    const size_t end = p + word.size();
    const bool left = p == 0 || IsSeparator(CharacterBefore(text, p));
    const bool right = end == text.size() || IsSeparator(CharacterAt(text, end));
    if (left && right) return true;
  }
  return false;
}

bool TSearchCriteria::MatchesSearchWords(int32_t mode, std::string_view text) const {
  const std::vector<std::string>* words = nullptr;
  if (mode == kSearchNameWords)
    words = &NameWords;
  else if (mode == kSearchPropertyTextWords)
    words = &PropertyWords;
  else
    return true;
  // The match-all word lets every object with a text through.
  if (!words->empty() && words->front() == kMatchAnyTextWord && !text.empty()) return true;
  const std::string haystack = CaseSensitive ? std::string(text) : FoldCase(text);
  for (const std::string& word : *words) {
    if (word.empty()) continue;
    const std::string needle = CaseSensitive ? word : FoldCase(word);
    const bool found = WholeWordsOnly ? ContainsWholeWord(needle, haystack)
                                      : haystack.find(needle) != std::string::npos;
    if (!found) return false;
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
