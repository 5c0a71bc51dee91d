#include "platform/com/class_factory.h"

#include <deque>

namespace kuvo::com {

namespace {

std::deque<TComClassEntry>& Classes() {
  static std::deque<TComClassEntry> classes;
  return classes;
}

bool SameId(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

void RegisterComClass(TComClassEntry entry) {
  for (auto& c : Classes())
    if (SameId(c.ClassId, entry.ClassId)) {
      c = std::move(entry);
      return;
    }
  Classes().push_back(std::move(entry));
}

const TComClassEntry* FindComClass(const std::string& class_id) {
  for (const auto& c : Classes())
    if (SameId(c.ClassId, class_id)) return &c;
  return nullptr;
}

std::vector<const TComClassEntry*> RegisteredComClasses() {
  std::vector<const TComClassEntry*> list;
  for (const auto& c : Classes()) list.push_back(&c);
  return list;
}

}  // namespace kuvo::com
