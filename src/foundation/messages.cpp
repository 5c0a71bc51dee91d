#include "foundation/messages.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <exception>
#include <filesystem>
#include <string_view>

#include "foundation/date_time.h"
#include "foundation/debug_log.h"
#include "foundation/number_text.h"
#include "foundation/system_info.h"
#include "foundation/utf.h"

namespace kuvo {

namespace {

TServiceSlot<IKuvoMessageUI> g_message_ui;
std::atomic<bool> g_silent_mode{false};
std::atomic<bool> g_log_window_mode{false};
std::atomic<TMessageLogFolderProvider> g_folder_provider{nullptr};
std::atomic<TMessageLogUserProvider> g_user_provider{nullptr};
std::string g_folder_override;

constexpr const char* kTitleInformation = "Information";
constexpr const char* kTitleWarning = "Warning";
constexpr const char* kTitleError = "Error";
constexpr const char* kTitleQuestion = "Question";

enum class TMessageKind { Info, Warning, Error };

// Replaces each line break (CR LF, or a CR or LF of its own) by `with`.
std::string ReplaceLineBreaks(std::string_view text, std::string_view with) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += with;
    } else {
      out += c;
    }
  }
  return out;
}

void ShowMessage(TMessageKind kind, const std::string& text, bool force) {
  if (g_silent_mode.load() && !force) return;
  IKuvoMessageUI* ui = g_message_ui.Get();
  const char* title = kind == TMessageKind::Info      ? kTitleInformation
                      : kind == TMessageKind::Warning ? kTitleWarning
                                                      : kTitleError;
  if (ui == nullptr) {
    AppendToMessageLog(text);
    return;
  }
  if (g_log_window_mode.load()) {
    std::string body = kind == TMessageKind::Warning ? ReplaceLineBreaks(text, "; ") : text;
    ui->AddLogWindowLine(std::string(title) + ":\t" + body);
    return;
  }
  uint32_t icon = kind == TMessageKind::Info      ? MB_ICONINFORMATION
                  : kind == TMessageKind::Warning ? MB_ICONWARNING
                                                  : MB_ICONERROR;
  ui->MessageBox(ui->GetMessageOwnerWindow(), text, title, MB_TOPMOST | MB_TASKMODAL | MB_OK | icon);
  AppendToMessageLog(text);
}

// ---- the message log file ----

std::string TwoDigits(int v) {
  std::string s(2, '0');
  s[0] = static_cast<char>('0' + (v / 10) % 10);
  s[1] = static_cast<char>('0' + v % 10);
  return s;
}

// The local time as "yyyy-mm-dd hh:nn:ss".
std::string LogTimeText(TDateTime local) {
  TDateTimeParts p = DecodeDateTime(local);
  std::string year = IntToText(p.Year);
  while (year.size() < 4) year.insert(year.begin(), '0');
  return year + "-" + TwoDigits(p.Month) + "-" + TwoDigits(p.Day) + " " + TwoDigits(p.Hour) + ":" +
         TwoDigits(p.Minute) + ":" + TwoDigits(p.Second);
}

std::string DocumentsDataFolder() {
  if (!g_folder_override.empty()) return g_folder_override;
  return GetSpecialFolder(sfDocumentsData);
}

bool IsFolder(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

std::string ParentFolder(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return std::filesystem::path(path).parent_path().string();
}

enum class TLogEncoding { Ansi, Utf8Bom, Utf16LE, Utf16BE };

std::string EncodeLog(std::string_view text, TLogEncoding encoding) {
  if (encoding == TLogEncoding::Ansi || encoding == TLogEncoding::Utf8Bom) {
    return Utf16ToUtf8(Utf8ToUtf16(text));  // bad bytes become U+FFFD
  }
  std::u16string units = Utf8ToUtf16(text);
  std::string out;
  out.reserve(units.size() * 2);
  for (char16_t u : units) {
    char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
    if (encoding == TLogEncoding::Utf16LE) {
      out += lo;
      out += hi;
    } else {
      out += hi;
      out += lo;
    }
  }
  return out;
}

bool ReadExactlyAt(int fd, char* buffer, size_t count, off_t offset) {
  return ::pread(fd, buffer, count, offset) == static_cast<ssize_t>(count);
}

// Appends `line` and a CR LF to the file, in the encoding its byte-order mark
// names (none: the system's 8-bit code page, UTF-8 here). A file whose last
// line has no line break gets one first, so that each entry stays one line.
// Appending never touches the lines already in the file.
bool AppendLogLine(const std::string& path, const std::string& line) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return false;
  }
  const off_t size = st.st_size;
  TLogEncoding encoding = TLogEncoding::Ansi;
  off_t bom = 0;
  unsigned char head[3] = {0, 0, 0};
  if (size >= 2 && ReadExactlyAt(fd, reinterpret_cast<char*>(head), size >= 3 ? 3 : 2, 0)) {
    if (size >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) {
      encoding = TLogEncoding::Utf8Bom;
      bom = 3;
    } else if (head[0] == 0xFF && head[1] == 0xFE) {
      encoding = TLogEncoding::Utf16LE;
      bom = 2;
    } else if (head[0] == 0xFE && head[1] == 0xFF) {
      encoding = TLogEncoding::Utf16BE;
      bom = 2;
    }
  }
  bool needs_break = false;
  const bool wide = encoding == TLogEncoding::Utf16LE || encoding == TLogEncoding::Utf16BE;
  const off_t unit = wide ? 2 : 1;
  if (size - bom >= unit) {
    char last[2] = {0, 0};
    if (ReadExactlyAt(fd, last, static_cast<size_t>(unit), size - unit)) {
      char c = !wide ? last[0] : encoding == TLogEncoding::Utf16LE ? (last[1] == 0 ? last[0] : 0)
                                                                   : (last[0] == 0 ? last[1] : 0);
      needs_break = c != '\n' && c != '\r';
    }
  }
  std::string bytes = EncodeLog((needs_break ? "\r\n" : "") + line + "\r\n", encoding);
  const char* p = bytes.data();
  size_t left = bytes.size();
  bool ok = true;
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (::close(fd) != 0) ok = false;
  return ok;
}

}  // namespace

// ---- registration and switches ----

TServiceSlot<IKuvoMessageUI>& MessageUISlot() { return g_message_ui; }
IKuvoMessageUI* RegisterMessageUI(IKuvoMessageUI* ui) { return g_message_ui.Register(ui); }
IKuvoMessageUI* GetMessageUI() { return g_message_ui.Get(); }

bool SilentMode() { return g_silent_mode.load(); }
void SetSilentMode(bool on) { g_silent_mode.store(on); }
bool LogWindowMode() { return g_log_window_mode.load(); }
void SetLogWindowMode(bool on) { g_log_window_mode.store(on); }

TMessageLogFolderProvider MessageLogFolderProvider() { return g_folder_provider.load(); }
void SetMessageLogFolderProvider(TMessageLogFolderProvider provider) { g_folder_provider.store(provider); }
TMessageLogUserProvider MessageLogUserProvider() { return g_user_provider.load(); }
void SetMessageLogUserProvider(TMessageLogUserProvider provider) { g_user_provider.store(provider); }

void SetMessageLogFolder(const std::string& folder) { g_folder_override = folder; }

// ---- messages and questions ----

void ShowInfoMessage(const std::string& text, bool force) { ShowMessage(TMessageKind::Info, text, force); }
void ShowWarningMessage(const std::string& text, bool force) { ShowMessage(TMessageKind::Warning, text, force); }
void ShowErrorMessage(const std::string& text, bool force) { ShowMessage(TMessageKind::Error, text, force); }

int AskQuestion(const std::string& text, uint32_t icon_flags, uint32_t default_button_flags) {
  IKuvoMessageUI* ui = g_message_ui.Get();
  if (g_silent_mode.load() || ui == nullptr) return IDYES;
  return ui->MessageBox(ui->GetMessageOwnerWindow(), text, kTitleQuestion,
                        MB_TOPMOST + MB_TASKMODAL + MB_YESNOCANCEL + icon_flags + default_button_flags);
}

int AskConfirmation(const std::string& text, uint32_t icon_flags, uint32_t default_button_flags) {
  return AskConfirmationFor(GetMessageOwnerWindow(), text, icon_flags, default_button_flags);
}

int AskConfirmationFor(TWindowHandle owner, const std::string& text, uint32_t icon_flags,
                       uint32_t default_button_flags) {
  if (owner == 0) owner = GetMessageOwnerWindow();
  IKuvoMessageUI* ui = g_message_ui.Get();
  if (g_silent_mode.load() || ui == nullptr) return IDYES;
  const char* title = icon_flags == MB_ICONWARNING ? kTitleWarning : kTitleQuestion;
  return ui->MessageBox(owner, text, title, MB_TOPMOST + MB_TASKMODAL + MB_YESNO + icon_flags + default_button_flags);
}

TWindowHandle GetMessageOwnerWindow() {
  IKuvoMessageUI* ui = g_message_ui.Get();
  return ui ? ui->GetMessageOwnerWindow() : 0;
}

// ---- the message log ----

void AppendToMessageLog(const std::string& text) {
  std::string line;
  try {
    std::string user_part = "(System)";
    std::string folder;
    if (TMessageLogFolderProvider folder_provider = g_folder_provider.load()) {
      if (TMessageLogUserProvider user_provider = g_user_provider.load()) {
        std::string name = user_provider();
        if (!name.empty()) user_part = "(" + name + ")";
      }
      try {
        folder = folder_provider();
      } catch (const std::exception& e) {
        folder.clear();
        if (IKuvoMessageUI* ui = g_message_ui.Get()) ui->MessageBox(0, e.what(), "", MB_OK);
      } catch (...) {
        folder.clear();
      }
    }
    if (!IsFolder(folder)) {
      folder = DocumentsDataFolder();
      if (!IsFolder(folder)) folder = ParentFolder(folder);
    }
    line = LogTimeText(Now()) + " " + user_part + ": " + ReplaceLineBreaks(text, " ");
    if (!folder.empty() && AppendLogLine((std::filesystem::path(folder) / kMessageLogFileName).string(), line)) {
      return;
    }
  } catch (...) {
    // A failing provider or file system must not reach the caller; the line
    // goes to the debug log below.
  }
  try {
    DebugLog(line.empty() ? text : line, /*with_time=*/line.empty());
  } catch (...) {
  }
}

// ---- handler ----

void TKuvoMessageHandler::ShowInfo(const std::string& text) { ShowInfoMessage(text, false); }
void TKuvoMessageHandler::ShowInfoEx(const std::string& text, bool force) { ShowInfoMessage(text, force); }
void TKuvoMessageHandler::ShowWarning(const std::string& text) { ShowWarningMessage(text, false); }
void TKuvoMessageHandler::ShowWarningEx(const std::string& text, bool force) { ShowWarningMessage(text, force); }
void TKuvoMessageHandler::ShowError(const std::string& text) { ShowErrorMessage(text, false); }
void TKuvoMessageHandler::ShowErrorEx(const std::string& text, bool force) { ShowErrorMessage(text, force); }

IKuvoMessageHandler* GetMessageHandler() {
  static TKuvoMessageHandler handler;
  return &handler;
}

}  // namespace kuvo
