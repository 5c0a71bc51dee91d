// The process-wide pick lists of nation texts and data-source texts.
//
// While a model is loaded every process adds its nation text to TNations and
// its data-source text to TDataSources; clearing the object cache clears
// both. Each list is sorted by the root collation ignoring letter case and
// holds each text once: adding a text that is present (letter case not
// counting) changes nothing, so the spelling added first stays. Every text is
// taken as given, the empty text included.
//
// Lifetime: `Instance` creates the list on first use; it stays valid until
// the process ends, so objects torn down at exit may still clear it.
//
// Threads: a model may be loaded on a background fill thread while pick lists
// are read on the main thread, so every operation takes the list's lock and
// readers get copies.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kuvo {

// A sorted list of distinct texts (letter case not counting).
class TSortedTextList {
 public:
  TSortedTextList() = default;
  TSortedTextList(const TSortedTextList&) = delete;
  TSortedTextList& operator=(const TSortedTextList&) = delete;

  // Inserts the text at its sorted place unless it is present.
  void Add(std::string_view text);
  void Clear();

  int Count() const;
  // The texts in sorted order.
  std::vector<std::string> GetItems() const;
  // Position of the text in sorted order, letter case not counting; -1 when
  // it is not in the list.
  int IndexOf(std::string_view text) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> items_;
};

// The nation texts of the loaded processes.
class TNations : public TSortedTextList {
 public:
  static TNations& Instance();

 private:
  TNations() = default;
};

// The data-source texts of the loaded processes.
class TDataSources : public TSortedTextList {
 public:
  static TDataSources& Instance();

 private:
  TDataSources() = default;
};

}  // namespace kuvo
