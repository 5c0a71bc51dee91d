// Small shared pieces of the object model: the records of what an object
// needs and what a change of it affects, the comparison of amounts with a
// relative tolerance that every amount and parameter comparison goes through,
// rounding with that tolerance, a few captions, the byte-wise combination of
// packed quality values, and the message dialog of the model layer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/guid.h"
#include "model/core/model_enums.h"
#include "model/core/object_type.h"

namespace kuvo {

// ---- Required references ----

// An object or folder that must exist before an object can be stored
// elsewhere (exports of a set of objects with what they need).
struct TRequiredReference {
  TGUID Guid;
  // The strength of the need: folders and project members 2, owners and other
  // referenced model objects 1.
  uint8_t RequiredState = 0;
  // The kind of the referenced object; Folder for folders.
  TObjectType ObjectType = TObjectType::Unknown;
};

constexpr uint8_t kRequiredStateReference = 1;
constexpr uint8_t kRequiredStateFolder = 2;

// The order of a required-reference list: by GUID (CompareGuidValues), and
// for equal GUIDs the higher RequiredState first. Negative, 0 or positive.
int ByGuidByRequiredState(const TRequiredReference& a, const TRequiredReference& b);

class TRequiredReferenceList {
 public:
  void Add(const TRequiredReference& item) { items_.push_back(item); }
  void Add(const TGUID& guid, uint8_t required_state, TObjectType kind) { items_.push_back({guid, required_state, kind}); }
  size_t Count() const { return items_.size(); }
  const TRequiredReference& operator[](size_t index) const { return items_[index]; }
  const std::vector<TRequiredReference>& Items() const { return items_; }
  void Clear() { items_.clear(); }

  // Sorts by ByGuidByRequiredState.
  void Sort();
  // Whether an entry has that GUID, by a binary search: the list is expected
  // to be in ByGuidByRequiredState order (after Sort or Normalize).
  bool ContainsGuid(const TGUID& guid) const;
  // Sorts, keeps of each GUID only the entry with the highest RequiredState,
  // then removes the entries with the all-zero GUID.
  void Normalize();

 private:
  std::vector<TRequiredReference> items_;
};

// ---- Affected objects ----

// An object affected by a change of another one.
struct TAffectedObj {
  TGUID Guid;
  int32_t SType = 0;  // the kind
};

using TAffectedObjList = std::vector<TAffectedObj>;

// ---- Numbers ----

// The relative tolerance of every amount comparison; fixed at 1e-9.
constexpr double kCompareTolerance = 1e-9;

// 0 when |a - b| is not above the tolerance times the larger of |a| and |b|
// (two zeros are equal); otherwise -1 when a < b, else 1. Two equal
// infinities are equal; an infinity is never equal to a finite value. NaN is
// never equal: a NaN on either side gives 1.
int CompareValues(double a, double b);
// CompareValues gives 0.
bool SameValues(double a, double b);
// The integer part of x (truncated towards zero), plus 1 when the fractional
// part is above the tolerance. NaN, infinities and values beyond the 64-bit
// range raise Exception "Invalid floating point operation" (both routines).
int64_t CeilWithTolerance(double x);
// The integer part of x, minus 1 when the fractional part is below minus the
// tolerance.
int64_t FloorWithTolerance(double x);

// a and b each hold four unsigned bytes. When any of the four byte sums
// reaches 256, each byte of the result is its sum halved; otherwise a + b.
uint32_t CombinePackedBytes(uint32_t a, uint32_t b);

// ---- Captions ----

// The other exchange direction.
constexpr bool OppositeDirection(bool is_input) { return !is_input; }
// 1 "Product", 2 "Rest", 3 "Disassembling"; any other kind an empty text.
std::string ProcessInstanceKindCaption(int32_t kind);
// "Draft", "Ready for QA", "Needs Revision", "Quality Assured"; any other
// value an empty text.
std::string QAStatusCaption(int32_t status);
inline std::string QAStatusCaption(TQAStatus status) { return QAStatusCaption(Ord(status)); }
// The process-wide text shown where no entry exists ("undefined").
std::string UndefinedEntryText();

// ---- Message dialog of the model layer ----

// The buttons of a message dialog, by ordinal.
enum class TMsgDlgBtn : uint8_t { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp, mbClose };
enum class TMsgDlgType : uint8_t { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// The dialog result of a button: Yes 6, No 7, OK 1, Cancel 2, Abort 3,
// Retry 4, Ignore 5, All 12, No to all 13, Yes to all 14, Help -1, Close 8.
int ModalResultOfButton(TMsgDlgBtn button);
// Shows nothing and answers ModalResultOfButton (Yes), that is 6, whatever
// the buttons. (`buttons` is a bit set of TMsgDlgBtn ordinals.)
int QuietMessageDlg(const std::string& text, TMsgDlgType dialog_type, uint32_t buttons);

}  // namespace kuvo
