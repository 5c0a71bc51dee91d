// Shared steps of the export tests: a model file loaded into the
// process-wide object cache as a modeller opens it, an entry of a ZRMX
// container extracted through the zip container, and file dialogs that
// answer without a window.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "foundation/service_slot.h"
#include "ui/common/ui_helpers.h"

namespace kuvo {
class TKuvoObject;
}

namespace kuvo::test {

// Loads the file (under the model-file password) into the process-wide
// object cache after the controller's start of a load; the model's root.
// The engine's model road must be registered (RegisterEngineModelRoad).
TKuvoObject* LoadIntoCache(const std::string& file);

// Writes the container's entry to `target`.
void ExtractZipEntry(const std::string& container_file, const std::string& entry, const std::string& target);

// File dialogs that answer from lists instead of asking, registered for
// their lifetime. The save dialog answers `save_answer` (cancelled when it is
// empty), the open dialog the next of `open_answers` (cancelled when none is
// left); every request is kept.
class TFakeFileDialogs : public IFileDialogs {
 public:
  bool RunSaveDialog(TFileDialogRequest& request) override;
  bool RunOpenDialog(TFileDialogRequest& request) override;

  std::string save_answer;
  std::deque<std::string> open_answers;
  std::vector<TFileDialogRequest> save_requests;
  std::vector<TFileDialogRequest> open_requests;

 private:
  TScopedService<IFileDialogs> registered_{FileDialogsSlot(), this};
};

}  // namespace kuvo::test
