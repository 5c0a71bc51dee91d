// IDIS (dismantling information) attributes in a flow's comment text: a block
// between "<IDIS>" and "</IDIS>" holding tagged attributes ("<IDIS-Area>"...).
// The tag names, the search for a tag, and the holder TIDIS_Admin that finds,
// extracts and removes the block. Flow comparison looks at the block apart
// from the rest of the comment.
//
// Positions are 1-based byte positions of the UTF-8 text (0: absent).
// Threads: the model's one thread (the instance and the language are
// process-wide and unlocked).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kuvo {

// Tag kinds: 0 is the enclosing block, 1 to 10 its attributes.
inline constexpr int32_t kIDISBlock = 0;
inline constexpr int32_t kIDISArea = 1;
inline constexpr int32_t kIDISFixing = 2;
inline constexpr int32_t kIDISFixingAmount = 3;
inline constexpr int32_t kIDISMaterial = 4;
inline constexpr int32_t kIDISPageNo = 5;
inline constexpr int32_t kIDISSerialNo = 6;
inline constexpr int32_t kIDISPartname = 7;
inline constexpr int32_t kIDISPosition = 8;
inline constexpr int32_t kIDISTool = 9;
inline constexpr int32_t kIDISCount = 10;

// The name of the kind ("IDIS", "IDIS-Area" ...; empty for any other kind),
// with the decimal `number` appended when the name is not empty and the
// number is above 0.
std::string GetIDISTagName(int32_t kind, int32_t number = 0);
// "<" name ">" and "</" name ">".
std::string GetIDISOpenTag(int32_t kind, int32_t number = 0);
std::string GetIDISCloseTag(int32_t kind, int32_t number = 0);

// Where the tags of a kind stand in a text: the first opening tag and that
// position plus the tag's length, the first closing tag and that position
// plus its length (a tag that is absent has the position 0).
struct TIDISTagPositions {
  int32_t OpenStart = 0;
  int32_t OpenEnd = 0;
  int32_t CloseStart = 0;
  int32_t CloseEnd = 0;
};
TIDISTagPositions FindIDISTag(std::string_view text, int32_t kind, int32_t number = 0);

// The current IDIS language ("GERMAN", "ENGLISH"; empty at start). Setting a
// text that differs (case-sensitively) resets the instance when it exists.
void SetIDISLanguage(std::string_view language);
const std::string& GetIDISLanguage();

// One entry of the IDIS catalogues. Nothing in this system fills them.
class TIDISCatalogueEntry {
 public:
  virtual ~TIDISCatalogueEntry() = default;
};

// The process-wide holder of the IDIS state for the current language:
// six catalogue lists (kinds 0 to 5) of owned entries and a fresh flag.
class TIDIS_Admin {
 public:
  static constexpr int32_t kCatalogueCount = 6;

  // Created on first use; lives until the program ends.
  static TIDIS_Admin& Instance();
  // When the instance exists: frees every catalogue entry and sets the fresh flag.
  static void ResetIfExists();

  // The block from the first character of "<IDIS>" through the last of the
  // first "</IDIS>" behind it, trimmed of blanks and control characters;
  // empty when there is no such pair (a closing tag only before the opening
  // tag closes nothing).
  std::string GetIDISBlock(std::string_view text) const;
  // Without a block: the text unchanged. With one: the trimmed text before
  // the block and the trimmed text after it (a line break directly behind
  // the closing tag dropped), joined by CR LF when both are not empty.
  std::string RemoveIDISBlock(std::string_view text) const;

  bool IsFresh() const { return FFresh; }
  std::vector<std::unique_ptr<TIDISCatalogueEntry>>& Catalogue(int32_t kind) { return FCatalogues.at(kind); }

 private:
  TIDIS_Admin() = default;
  void Reset();

  std::array<std::vector<std::unique_ptr<TIDISCatalogueEntry>>, kCatalogueCount> FCatalogues;
  bool FFresh = true;
};

}  // namespace kuvo
