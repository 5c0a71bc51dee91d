// The question after a failed lookup by name (TfmNoObjFoundQuestion,
// AskNoObjectFound): create a new object, search for one, or cancel. The
// window (the Qt dialog, or a scripted stand-in in tests) is an
// INoObjFoundDialog registered by the user interface; headless (none
// registered) the question answers 2, cancel, since nobody can answer it.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/service_slot.h"

namespace kuvo {

inline constexpr uint8_t kNoObjFoundCreate = 0;
inline constexpr uint8_t kNoObjFoundSearch = 1;
inline constexpr uint8_t kNoObjFoundCancel = 2;

class TNoObjFoundQuestion {
 public:
  static constexpr const char* kCaption = "Question";
  static constexpr const char* kNewObject = "Create &new object";
  static constexpr const char* kSearch = "&Search";
  static constexpr const char* kCancel = "&Cancel";

  explicit TNoObjFoundQuestion(const std::string& name);

  // "No matches found: "<name>". What do you want to do?"
  std::string Question;
  // 0 create, 1 search, 2 cancel (also when the window is closed otherwise).
  uint8_t Answer = kNoObjFoundCancel;

  void bnNewObjectClick() { Answer = kNoObjFoundCreate; }
  void bnSearchClick() { Answer = kNoObjFoundSearch; }
};

// Shows the question modally until it is closed.
class INoObjFoundDialog {
 public:
  virtual void ShowModal(TNoObjFoundQuestion& question) = 0;

 protected:
  virtual ~INoObjFoundDialog() = default;
};

TServiceSlot<INoObjFoundDialog>& NoObjFoundDialogSlot();

// Asks the registered dialog; 2 (cancel) when none is registered.
uint8_t AskNoObjectFound(const std::string& name);

}  // namespace kuvo
