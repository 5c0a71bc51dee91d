#include "model/cache/object_iterator.h"

#include "model/core/kuvo_object_list.h"

namespace kuvo {

namespace {

struct TKeyText {
  int32_t Key;
  const char* Language;
  const char* Text;
};

// Entries with the same key stand next to each other; the last entry of a
// key answers for languages the key has no entry for.
constexpr std::array<TKeyText, 10> kKeyTexts{{
    {611, "EN", "Product model"},
    {611, "DE", "Produktmodell"},
    {2329, "EN", "New"},
    {2329, "DE", "Neu"},
    {2352, "EN", "(Copy)"},
    {2352, "DE", "(Kopie)"},
    {2517, "EN", "Documentation English"},
    {2517, "DE", "Dokumentation Deutsch"},
    {3026, "EN", "Contacts"},
    {3026, "DE", "Kontakte"},
}};

constexpr const char* kUnknownKeyText = "?????";

}  // namespace

int32_t TIterator::CountOf(int32_t list_index) const {
  const TKuvoObjectList* list = FObjectLists[static_cast<size_t>(list_index)];
  return list != nullptr ? list->Count() : 0;
}

IChangeTrackedObj* TIterator::At(int32_t list_index, int32_t index) const {
  return FObjectLists[static_cast<size_t>(list_index)]->GetItem(index);
}

IChangeTrackedObj* TIterator::First() {
  FCurrent.Reset();
  while (CountOf(FCurrent.ObjectlistIndex) == 0 && FCurrent.ObjectlistIndex < kObjectListCount)
    ++FCurrent.ObjectlistIndex;
  if (CountOf(FCurrent.ObjectlistIndex) == 0) return nullptr;
  return At(FCurrent.ObjectlistIndex, FCurrent.ObjectIndex);
}

IChangeTrackedObj* TIterator::Next() {
  if (FCurrent.ObjectIndex < CountOf(FCurrent.ObjectlistIndex) - 1) {
    ++FCurrent.ObjectIndex;
    return At(FCurrent.ObjectlistIndex, FCurrent.ObjectIndex);
  }
  while (FCurrent.ObjectlistIndex < kObjectListCount) {
    ++FCurrent.ObjectlistIndex;
    FCurrent.ObjectIndex = -1;
    if (CountOf(FCurrent.ObjectlistIndex) > 0) {
      ++FCurrent.ObjectIndex;
      return At(FCurrent.ObjectlistIndex, FCurrent.ObjectIndex);
    }
  }
  // Past the end: stay there, so that every further call answers nil.
  FCurrent.ObjectIndex = CountOf(FCurrent.ObjectlistIndex);
  return nullptr;
}

std::string LookupTextByKey(int32_t key, std::string_view language) {
  const TKeyText* last_of_key = nullptr;
  for (const TKeyText& entry : kKeyTexts) {
    if (entry.Key != key) {
      if (last_of_key != nullptr) break;
      continue;
    }
    if (language == entry.Language) return entry.Text;
    last_of_key = &entry;
  }
  return last_of_key != nullptr ? last_of_key->Text : kUnknownKeyText;
}

}  // namespace kuvo
