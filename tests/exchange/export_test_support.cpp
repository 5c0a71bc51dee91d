#include "exchange/export_test_support.h"

#include <memory>

#include "engine/model_cache_access.h"
#include "foundation/byte_stream.h"
#include "foundation/kuvo_file_stream.h"
#include "foundation/model_file_password.h"
#include "foundation/zip_container.h"
#include "model/core/application_controller.h"

namespace kuvo::test {

TKuvoObject* LoadIntoCache(const std::string& file) {
  TKuvoController::Instance().Initialize(nullptr);
  TKuvoFileStreamOptions options;
  options.Password = GetModelFilePassword();
  std::unique_ptr<TKuvoFileStream> stream = TKuvoFileStream::Create(file, fmOpenRead, options);
  return LoadModelIntoObjCache(*stream);
}

void ExtractZipEntry(const std::string& container_file, const std::string& entry, const std::string& target) {
  TZipFileContainer container(container_file);
  container.EnsureOpen();
  {
    TFileStream out(target, fmCreate);
    container.ExtractToStream(entry, out);
  }
  container.Close();
}

bool TFakeFileDialogs::RunSaveDialog(TFileDialogRequest& request) {
  save_requests.push_back(request);
  if (save_answer.empty()) return false;
  request.FileName = save_answer;
  return true;
}

bool TFakeFileDialogs::RunOpenDialog(TFileDialogRequest& request) {
  open_requests.push_back(request);
  if (open_answers.empty()) return false;
  request.FileName = open_answers.front();
  open_answers.pop_front();
  return true;
}

}  // namespace kuvo::test
