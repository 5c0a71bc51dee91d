#include "ui/common/imp_log.h"

#include "foundation/file_utils.h"

namespace kuvo {

int32_t TImpLog::AddLine(const std::string& text) {
  lines_.push_back(text);
  if (view_) view_->LinesChanged(*this);
  return static_cast<int32_t>(lines_.size()) - 1;
}

void TImpLog::ClearLog() {
  lines_.clear();
  if (view_) view_->LinesChanged(*this);
}

std::string TImpLog::Text() const {
  std::string text;
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (i > 0) text += "\r\n";
    text += lines_[i];
  }
  return text;
}

void TImpLog::SaveLogToStream(TStream& stream) const {
  stream.SetPosition(0);
  for (const std::string& line : lines_) {
    stream.Write(line.data(), line.size());
    stream.Write("\r\n", 2);
  }
}

void TImpLog::SaveLogToFile(const std::string& file_name) const {
  TFileStream file(ToNativePath(ToLongPath(file_name)), fmCreate);
  SaveLogToStream(file);
}

int TImpLog::ShowModal() {
  Collecting = false;
  if (view_ == nullptr) return 0;
  const int result = view_->ShowModal(*this);
  Collecting = false;
  if (LogStream != nullptr) SaveLogToStream(*LogStream);
  return result;
}

TImpLog& GetImpLogForm() {
  static TImpLog log;
  return log;
}

TLogCollectBatch::TLogCollectBatch(TImpLog& log) : log_(log), was_collecting_(log.Collecting) {
  if (!was_collecting_) {
    log_.ClearLog();
    log_.Collecting = true;
  }
}

TLogCollectBatch::~TLogCollectBatch() {
  log_.Collecting = was_collecting_;
  if (!was_collecting_ && log_.GetLineCount() > 0) log_.ShowModal();
}

}  // namespace kuvo
