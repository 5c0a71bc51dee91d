#include "platform/com/class_factory.h"

#include <deque>

#include "platform/com/ascii_text.h"

namespace kuvo::com {

namespace {

std::deque<TComClassEntry>& Classes() {
  static std::deque<TComClassEntry> classes;
  return classes;
}

}  // namespace

void RegisterComClass(TComClassEntry entry) {
  for (auto& c : Classes())
    if (SameAsciiText(c.ClassId, entry.ClassId)) {
      c = std::move(entry);
      return;
    }
  Classes().push_back(std::move(entry));
}

const TComClassEntry* FindComClass(const std::string& class_id) {
  for (const auto& c : Classes())
    if (SameAsciiText(c.ClassId, class_id)) return &c;
  return nullptr;
}

std::vector<const TComClassEntry*> RegisteredComClasses() {
  std::vector<const TComClassEntry*> list;
  for (const auto& c : Classes()) list.push_back(&c);
  return list;
}

}  // namespace kuvo::com
