// The readable lines of a change report: what changed, the text of the
// stored state and the text of the edited state, nested in sections.
//
// A comparison opens a section (BeginSection) for each part it walks (the
// inputs of a process, one flow among them ...) and adds lines (AddDetail)
// as it finds differences. A section's caption becomes a line of its own
// only when the section receives its first line, directly above it and one
// level less deep; sections that stay empty leave no trace, also when they
// lie inside a section that receives lines later:
//
//   BeginSection("Inputs"); BeginSection("flow A"); EndSection();
//   BeginSection("flow B"); AddDetail("amount", "1", "2"); EndSection(); EndSection();
//
// gives "Inputs" at level 0, "flow B" at level 1 and (amount, 1, 2) at level 2.
//
// Ownership: the list owns its details; a detail handed out by reference
// stays valid until the list is cleared or freed. The section state (the
// caption stack and the two counters) is reset only by making a new list.
// Threads: none of its own; built and read on the thread that saves objects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kuvo {

// The resource text of a change that has no value texts.
inline constexpr std::string_view kChangedText = "Changed";

// One line of a change report.
class TKuvoChangeDetail {
 public:
  // Empty texts, level 0.
  TKuvoChangeDetail() = default;
  TKuvoChangeDetail(std::string item_name, std::string old_value, std::string new_value, int32_t level)
      : FItemName(std::move(item_name)),
        FOldValue(std::move(old_value)),
        FNewValue(std::move(new_value)),
        FLevel(level) {}

  // What changed: a property caption, a parameter name, a section caption.
  const std::string& GetItemName() const { return FItemName; }
  // The text of the stored state (the object compared).
  const std::string& GetOldValue() const { return FOldValue; }
  // The text of the edited state (the object it was compared with).
  const std::string& GetNewValue() const { return FNewValue; }
  // The nesting level, 0 at the top.
  int32_t GetLevel() const { return FLevel; }

 private:
  std::string FItemName;
  std::string FOldValue;
  std::string FNewValue;
  int32_t FLevel = 0;
};

class TKuvoChangeDetailList {
 public:
  // No detail, no open section, both counters 0.
  TKuvoChangeDetailList() = default;
  TKuvoChangeDetailList(const TKuvoChangeDetailList&) = delete;
  TKuvoChangeDetailList& operator=(const TKuvoChangeDetailList&) = delete;

  // Opens a section; no line is written yet.
  void BeginSection(std::string caption);
  // Closes the innermost section, when one is open. A section that never
  // wrote its caption only lowers the pending count; one that did lowers the
  // depth. Without an open section (both counters 0) nothing changes.
  void EndSection();
  // Writes the captions of the pending sections (outermost first, each one
  // level deeper), then the line at the current depth.
  void AddDetail(std::string item_name, std::string old_value, std::string new_value);
  // A change without value texts: "Changed" as old and new text.
  void AddChangedDetail(std::string item_name);

  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  bool IsEmpty() const { return FItems.empty(); }
  // EArgumentOutOfRangeException "Argument out of range" outside 0 .. Count - 1.
  const TKuvoChangeDetail& GetItem(int32_t index) const;
  const TKuvoChangeDetail& operator[](int32_t index) const { return GetItem(index); }
  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }
  // Frees the details; the section state stays as it is.
  void Clear() { FItems.clear(); }

  // The section state.
  int32_t GetPendingSections() const { return FPendingSections; }
  int32_t GetDepth() const { return FDepth; }
  int32_t GetOpenSectionCount() const { return static_cast<int32_t>(FSectionCaptions.size()); }

 private:
  std::vector<TKuvoChangeDetail> FItems;
  // The captions of the open sections, innermost last.
  std::vector<std::string> FSectionCaptions;
  // How many of the innermost open sections have not written their caption.
  int32_t FPendingSections = 0;
  // The level of the next line: the open sections whose caption is written.
  int32_t FDepth = 0;
};

}  // namespace kuvo
