#include "storage/stream_dataset_wrapper.h"

#include <exception>

#include "foundation/debug_log.h"
#include "foundation/kuvo_file_stream.h"

namespace kuvo {

TFileStreamDatasetWrapper::TFileStreamDatasetWrapper(TConstructKey, TKuvoFileStream& stream, bool is_reading)
    : stream_(stream), is_reading_(is_reading) {}

int32_t TFileStreamDatasetWrapper::GetStreamVersion() const { return stream_.Version(); }

void TFileStreamDatasetWrapper::WriteLine(std::string_view text) { stream_.WriteLine(text); }

std::string TFileStreamDatasetWrapper::ReadLine() {
  std::string line;
  stream_.ReadLn(line);
  return line;
}

void TFileStreamDatasetWrapper::CloseStreamAccess() { is_open_ = false; }

void TFileStreamDatasetWrapper::Cancel() {
  TCachedDatasetWrapper::Cancel();
  if (!is_reading_) is_open_ = false;
}

void TFileStreamDatasetWrapper::AfterConstruction() {
  if (is_reading_) OpenStreamAccess();
}

void TFileStreamDatasetWrapper::BeforeDestruction() {
  if (!is_reading_ && is_open_) CloseStreamAccess();
}

TCachedValue TFileStreamDatasetWrapper::ValueOrEmpty(int32_t field_id) const {
  try {
    return GetValue(field_id);
  } catch (const EListError&) {
    return TCachedValue();
  }
}

void TFileStreamDatasetWrapper::Release(TFileStreamDatasetWrapper* wrapper) noexcept {
  try {
    wrapper->BeforeDestruction();
  } catch (const std::exception& error) {
    // A destructor cannot pass the error on; writers that must know end
    // their row before releasing it.
    DebugLog("Stream dataset row not written on release: " + std::string(error.what()));
  } catch (...) {
    DebugLog("Stream dataset row not written on release");
  }
  delete wrapper;
}

}  // namespace kuvo
