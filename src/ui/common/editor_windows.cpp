#include "ui/common/editor_windows.h"


namespace kuvo {

TServiceSlot<IEditorWindows>& EditorWindowsSlot() {
  static TServiceSlot<IEditorWindows> slot;
  return slot;
}

TKuvoForm* OpenObjectWindow(TKuvoObject* object) {
  IEditorWindows* windows = EditorWindowsSlot().Get();
  return windows != nullptr && object != nullptr ? windows->OpenObject(object) : nullptr;
}

TKuvoObject* SelectObjectInSearch(const std::shared_ptr<ISearchWinParametrization>& parametrization) {
  IEditorWindows* windows = EditorWindowsSlot().Get();
  return windows != nullptr ? windows->SelectObject(parametrization) : nullptr;
}

TKuvoObject* CreateNewObjectOfType(int32_t type_id, const std::string& name) {
  IEditorWindows* windows = EditorWindowsSlot().Get();
  return windows != nullptr ? windows->CreateNewObject(type_id, name) : nullptr;
}

}  // namespace kuvo
