#include "ui/common/no_object_found.h"

namespace kuvo {

TNoObjFoundQuestion::TNoObjFoundQuestion(const std::string& name)
    : Question("No matches found: \"" + name + "\". What do you want to do?") {}

TServiceSlot<INoObjFoundDialog>& NoObjFoundDialogSlot() {
  static TServiceSlot<INoObjFoundDialog> slot;
  return slot;
}

uint8_t AskNoObjectFound(const std::string& name) {
  TNoObjFoundQuestion question(name);
  if (INoObjFoundDialog* dialog = NoObjFoundDialogSlot().Get()) dialog->ShowModal(question);
  return question.Answer;
}

}  // namespace kuvo
