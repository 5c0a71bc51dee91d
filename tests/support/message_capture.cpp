#include "support/message_capture.h"

#include <filesystem>

namespace kuvo::test {

TScopedMessageLog::TScopedMessageLog() { SetMessageLogFolder(dir_.Path()); }

TScopedMessageLog::~TScopedMessageLog() { SetMessageLogFolder(""); }

std::string TScopedMessageLog::Text() const {
  const std::string file = dir_.File(kMessageLogFileName);
  return std::filesystem::exists(file) ? ReadFileBytes(file) : std::string();
}

int TMessageRecorder::MessageBox(TWindowHandle, const std::string& text, const std::string& title, uint32_t) {
  texts.push_back(text);
  titles.push_back(title);
  return IDOK;
}

void TMessageRecorder::AddLogWindowLine(const std::string& line) { texts.push_back(line); }

}  // namespace kuvo::test
