#include "foundation/utils.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

#include "foundation/byte_stream.h"
#include "foundation/collation.h"
#include "foundation/file_utils.h"
#include "foundation/module_info.h"
#include "foundation/strings.h"
#include "foundation/utf.h"

namespace kuvo {

namespace {

std::string ReadAllFromStart(TStream& stream) {
  stream.SetPosition(0);
  std::string bytes;
  char buf[65536];
  for (size_t n; (n = stream.Read(buf, sizeof buf)) > 0;) bytes.append(buf, n);
  return bytes;
}

std::string SystemErrorText(int code) {
  char buf[256];
  // The GNU form returns a pointer to the text (possibly not into `buf`).
  const char* text = strerror_r(code, buf, sizeof buf);
  return text ? text : "";
}

struct TResourceState {
  std::mutex lock;
  std::string folder;  // empty: beside the program
};

TResourceState& Resources() {
  static TResourceState state;
  return state;
}

}  // namespace

// ---- Variants ----

bool VarIsEmptyOrNull(const TVariant& v) {
  return std::holds_alternative<std::monostate>(v) || std::holds_alternative<TVarNull>(v);
}

int32_t VarToIntDef(const TVariant& v, int32_t def) {
  if (const auto* b = std::get_if<bool>(&v)) return *b ? 1 : 0;
  if (const auto* i = std::get_if<int64_t>(&v)) {
    if (*i < std::numeric_limits<int32_t>::min() || *i > std::numeric_limits<int32_t>::max()) return def;
    return static_cast<int32_t>(*i);
  }
  return def;
}

std::string VarToDisplayStr(const TVariant& v, std::string_view def) {
  if (VarIsEmptyOrNull(v)) return std::string(def);
  if (const auto* b = std::get_if<bool>(&v)) return *b ? "True" : "False";
  if (const auto* i = std::get_if<int64_t>(&v)) return IntToText(*i);
  if (const auto* d = std::get_if<double>(&v)) return FloatToText(*d);
  return std::get<std::string>(v);
}

// ---- Argument checks ----

std::string FormatArgName(std::string_view name, std::string_view value_text) {
  if (name.empty()) return std::string(value_text);
  return std::string(name) + " (" + std::string(value_text) + ")";
}

void CheckArgNotNil(const void* pointer, std::string_view name) {
  if (!pointer) throw EArgumentException("Argument " + FormatArgName(name, "nil") + " may not be nil");
}

void CheckArgNotEmpty(std::string_view text, std::string_view name) {
  if (text.empty())
    throw EArgumentException("Argument " + FormatArgName(name, "<empty>") + " may not be empty");
}

void CheckGuidArgNotNull(const TGUID& g, std::string_view name) {
  if (IsNullGuid(g))
    throw EArgumentException("Argument " + FormatArgName(name, "<null-guid>") + " may not be empty");
}

namespace detail {

void RaiseArgNotGreater(std::string_view name, const std::string& value, const std::string& bound) {
  throw EArgumentOutOfRangeException("Argument " + FormatArgName(name, value) + " must be greater than " +
                                     bound);
}

void RaiseArgOutOfRange(std::string_view name, const std::string& value, const std::string& min,
                        const std::string& max) {
  throw EArgumentOutOfRangeException("Argument " + FormatArgName(name, value) + " must be in the range of " +
                                     min + " up to " + max);
}

}  // namespace detail

// ---- Raising helpers ----

void RaiseInvalidOperation(std::string_view detail) {
  throw EInvalidOperation("Invalid Operation in this context. (" + std::string(detail) + ")");
}

void RaiseNotImplemented() { throw ENotImplemented("Method is not Implemented"); }

// ---- Version numbers ----

TVersion::TVersion(std::string_view text) {
  std::string trimmed = TrimWhite(text);
  std::string_view rest = trimmed;
  int32_t* parts[] = {&major_, &minor_, &release_, &build_};
  for (int32_t* part : parts) {
    size_t cut = rest.find('.');
    if (cut == std::string_view::npos) cut = rest.find('-');
    std::string_view piece = rest.substr(0, cut);
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    *part = TextToIntDef(piece, 0);
  }
}

int TVersion::Compare(const TVersion& other) const {
  const int32_t mine[] = {Major(), Minor(), Release(), Build()};
  const int32_t theirs[] = {other.Major(), other.Minor(), other.Release(), other.Build()};
  for (int i = 0; i < 4; ++i)
    if (mine[i] != theirs[i]) return mine[i] < theirs[i] ? -1 : 1;
  return 0;
}

std::string TVersion::ToString() const {
  return IntToText(Major()) + "." + IntToText(Minor()) + "." + IntToText(Release()) + "." +
         IntToText(Build());
}

// ---- Stream helpers ----

std::string ReadStreamAsText(TStream& stream) {
  std::string bytes = ReadAllFromStart(stream);
  if (IsValidUtf8(bytes)) return bytes;
  return Latin1ToUtf8(bytes);
}

void WriteStringAsAnsi(TStream& stream, std::string_view text) {
  if (!text.empty()) stream.Write(text.data(), text.size());
}

void AppendFileToStream(TStream& stream, const std::string& path) {
  TFileStream file(ToNativePath(path), fmOpenRead);
  stream.CopyFrom(file);
}

void SaveStreamToFile(TStream& stream, const std::string& path, bool owner_only) {
  namespace fs = std::filesystem;
  const std::string native = ToNativePath(path);
  fs::path target(native);
  fs::path folder = target.parent_path();
  if (!folder.empty()) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) RaiseOSError(ec.value(), "Dir: " + folder.string());
  }
  static std::atomic<unsigned> counter{0};
  const std::string temp = native + ".~" + IntToText(getpid()) + "-" + IntToText(counter++);
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, owner_only ? 0600 : 0666);
  if (fd < 0) {
    int err = errno;
    throw EFCreateError("Cannot create file \"" + path + "\". " + SystemErrorText(err));
  }
  // Removes the temporary file on every exit but the successful rename.
  struct TTempFile {
    int fd;
    const std::string& name;
    bool keep = false;
    ~TTempFile() {
      if (fd >= 0) ::close(fd);
      if (!keep) ::unlink(name.c_str());
    }
  } guard{fd, temp};
  std::string bytes = ReadAllFromStart(stream);
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      int err = errno;
      if (err == EINTR) continue;
      RaiseOSError(err, "Filename: " + path);
    }
    done += static_cast<size_t>(n);
  }
  auto check = [&path](int rc) {
    if (rc != 0) {
      int err = errno;
      RaiseOSError(err, "Filename: " + path);
    }
  };
  check(::fsync(fd));
  guard.fd = -1;
  check(::close(fd));
  check(::rename(temp.c_str(), native.c_str()));
  guard.keep = true;
}

// ---- Named text resources ----

void SetResourceFolder(const std::string& folder) {
  std::lock_guard<std::mutex> guard(Resources().lock);
  Resources().folder = folder;
}

std::string ResourceFolder() {
  {
    std::lock_guard<std::mutex> guard(Resources().lock);
    if (!Resources().folder.empty()) return Resources().folder;
  }
  return (std::filesystem::path(GetModuleFileNameStr()).parent_path() / "resources").string();
}

std::string ReadRCDataText(const std::string& folder, std::string_view name) {
  namespace fs = std::filesystem;
  // A resource name is a plain name, never a path.
  bool plain = !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
               name.find('\\') == std::string_view::npos && name.find('\0') == std::string_view::npos;
  if (plain) {
    std::error_code ec;
    fs::path exact = fs::path(folder) / std::string(name);
    fs::path found;
    if (fs::is_regular_file(exact, ec)) {
      found = exact;
    } else {
      for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (SameText(it->path().filename().string(), name) && it->is_regular_file(ec)) {
          found = it->path();
          break;
        }
      }
    }
    if (!found.empty()) {
      TFileStream file(found.string(), fmOpenRead);
      return ReadStreamAsText(file);
    }
  }
  RaiseOSError(ENOENT, "Resource: " + std::string(name));
}

namespace {

struct TCompiledResources {
  std::mutex mutex;
  std::map<std::string, std::string, TextIgnoreCaseLess> texts;
};

TCompiledResources& CompiledResources() {
  static TCompiledResources resources;
  return resources;
}

}  // namespace

void RegisterResourceText(std::string_view name, std::string_view text) {
  TCompiledResources& r = CompiledResources();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.texts[std::string(name)] = std::string(text);
}

std::string LoadResDllText(std::string_view name) {
  try {
    return ReadRCDataText(ResourceFolder(), name);
  } catch (const EOSError& e) {
    if (e.ErrorCode() != ENOENT) throw;
    TCompiledResources& r = CompiledResources();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.texts.find(std::string(name));
    if (it == r.texts.end()) throw;
    return it->second;
  }
}

}  // namespace kuvo
