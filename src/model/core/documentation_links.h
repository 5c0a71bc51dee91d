// The documentation links of a model object: names of documentation files
// (usually beginning with a path macro for the documentation, program or
// database folder) or web addresses.
//
// Every model object owns one list (TKuvoObject::GetDocumentationLinks). The
// list is loaded from the database only when first needed, so it records
// whether it has been loaded and whether it was changed since:
//
//   state 0 not loaded  after construction and Reset
//   state 1 loaded      AddLoaded from state 0 (the object cache loading rows)
//   state 2 changed     Add of a new link, Clear, SetModified
//
// A list that was changed before it was ever loaded (state 2) is not loaded
// any more, and saving it replaces the stored rows by its content. Links keep
// the order they were added in; Add ignores a link already held, compared
// without regard to case, while AddLoaded takes every stored row as it is.
//
// Links are held as stored, with their path macros; the JSON form turns them
// into URIs (path_macros.h) and back.
//
// Threads: used with its object, on one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kuvo {

// The macro that stands for the program's documentation folder in a stored
// link.
inline constexpr std::string_view kDocumentationMacro = "<Kuvo4 documentation directory>";

// The object cache's rule for a documentation link read from storage or a
// model file: the empty text stays empty; the link is trimmed; a link that
// begins with a macro in angle brackets other than "<Kuvo-directory>" and
// "<DB-directory>" (compared without regard to case) gets the documentation
// macro in place of that macro; anything else is the trimmed link.
std::string NormalizeDocuPathMacro(std::string_view link);

class TDocumentationLinks {
 public:
  // The load states (see the top of the file).
  static constexpr uint8_t kNotLoaded = 0;
  static constexpr uint8_t kLoaded = 1;
  static constexpr uint8_t kModified = 2;

  // Empty, not loaded.
  TDocumentationLinks() = default;

  // The links and the load state of another list.
  void Assign(const TDocumentationLinks& source);

  // Appends the link unless the list holds it already (without regard to
  // case); a new link sets the state to changed.
  void Add(std::string_view link);
  // Empties the list; the state becomes changed.
  void Clear();
  // Whether the list holds the link, without regard to case.
  bool Contains(std::string_view link) const;
  int32_t GetCount() const { return static_cast<int32_t>(FLinks.size()); }
  // The link at `index`; outside 0 .. GetCount() - 1 EArgumentOutOfRangeException
  // "Argument aIndex (<index>) must be in the range of 0 up to <count - 1>".
  const std::string& GetLink(int32_t index) const;
  const std::vector<std::string>& Links() const { return FLinks; }

  bool IsEmpty() const { return FLinks.empty(); }
  bool IsLoaded() const { return FLoadState != kNotLoaded; }
  bool IsModified() const { return FLoadState == kModified; }
  void SetModified() { FLoadState = kModified; }
  uint8_t GetLoadState() const { return FLoadState; }

  // For the object cache while it loads stored rows: appends the link without
  // looking for duplicates; not loaded becomes loaded, changed stays changed.
  void AddLoaded(std::string_view link);
  // For the object cache before it loads again: empty and not loaded.
  void Reset();

  // Every link followed by CR LF, with white space and control characters
  // then removed from both ends of the whole text: "a\r\nb" for two links,
  // empty for none. Change comparison compares two lists by this text.
  std::string GetText() const;

 private:
  std::vector<std::string> FLinks;
  uint8_t FLoadState = kNotLoaded;
};

}  // namespace kuvo
