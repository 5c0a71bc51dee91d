#include "foundation/module_info.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <mutex>

#include "foundation/collation.h"
#include "foundation/date_text.h"
#include "foundation/errors.h"
#include "foundation/number_text.h"
#include "foundation/strings.h"
#include "foundation/utils.h"

namespace kuvo {

namespace {

// The program's version numbers. Stored files and the collaboration server
// see them (the zip container's "Generator", the client's agent name).
constexpr std::array<uint16_t, 4> kProgramFileVersion = {7, 2, 2, 19};
constexpr std::array<uint16_t, 4> kProgramProductVersion = {7, 2, 0, 0};

constexpr uint16_t kElfMachine386 = 3;
constexpr uint16_t kElfMachineX86_64 = 62;
constexpr uint16_t kPeMachineI386 = 0x014C;
constexpr uint16_t kPeMachineAmd64 = 0x8664;

std::string VersionText(const std::array<uint16_t, 4>& v) {
  return IntToText(v[0]) + "." + IntToText(v[1]) + "." + IntToText(v[2]) + "." + IntToText(v[3]);
}

std::string RunningProgramPath() {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

bool IsRunningProgram(const std::string& file_name) {
  std::error_code ec;
  std::string self = RunningProgramPath();
  return !self.empty() && std::filesystem::equivalent(file_name, self, ec) && !ec;
}

// What the header of an executable tells.
struct THeaderInfo {
  TPeFilePlatform platform = TPeFilePlatform::Unknown;
  bool has_stamp = false;
  uint32_t stamp = 0;   // PE time-date stamp, seconds since 1970
  int64_t mtime_s = 0;  // the file's modification time
};

uint16_t Le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint16_t Be16(const unsigned char* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
uint32_t Le32(const unsigned char* p) {
  return p[0] | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// Reads `count` bytes at `offset`; false when the file is shorter.
bool ReadAt(int fd, int64_t offset, unsigned char* buf, size_t count) {
  size_t done = 0;
  while (done < count) {
    ssize_t n =
        ::pread(fd, buf + done, count - done, static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

THeaderInfo ReadHeader(const std::string& file_name) {
  const std::string detail = "Module: " + file_name;
  int fd = ::open(file_name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    int err = errno;
    RaiseOSError(err, detail);
  }
  struct TCloser {
    int fd;
    ~TCloser() { ::close(fd); }
  } closer{fd};
  THeaderInfo info;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    RaiseOSError(err, detail);
  }
  info.mtime_s = static_cast<int64_t>(st.st_mtim.tv_sec);
  unsigned char head[64] = {};
  if (ReadAt(fd, 0, head, 20) && head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F') {
    uint16_t machine = head[5] == 2 ? Be16(head + 18) : Le16(head + 18);
    info.platform = machine == kElfMachineX86_64 ? TPeFilePlatform::Win64
                    : machine == kElfMachine386  ? TPeFilePlatform::Win32
                                                 : TPeFilePlatform::Unknown;
    return info;
  }
  if (ReadAt(fd, 0, head, 64) && head[0] == 'M' && head[1] == 'Z') {
    uint32_t pe_offset = Le32(head + 0x3C);
    unsigned char pe[12] = {};
    if (ReadAt(fd, pe_offset, pe, sizeof pe) && pe[0] == 'P' && pe[1] == 'E' && pe[2] == 0 && pe[3] == 0) {
      uint16_t machine = Le16(pe + 4);
      info.platform = machine == kPeMachineAmd64  ? TPeFilePlatform::Win64
                      : machine == kPeMachineI386 ? TPeFilePlatform::Win32
                                                  : TPeFilePlatform::Unknown;
      info.has_stamp = true;
      info.stamp = Le32(pe + 8);
      return info;
    }
  }
  RaiseOSError(ENOEXEC, detail);
}

struct TProgramState {
  std::mutex lock;
  TVersionResource record = DefaultProgramVersionResource();
  std::unique_ptr<TModuleInformation> info;
  // Information objects replaced by a new record stay alive, so that a
  // reference handed out earlier never dangles.
  std::vector<std::unique_ptr<TModuleInformation>> retired;
};

TProgramState& Program() {
  static TProgramState state;
  return state;
}

struct TClassRegistry {
  std::mutex lock;
  std::vector<std::unique_ptr<TClassInfo>> classes;  // in registration order
};

TClassRegistry& Registry() {
  static TClassRegistry registry;
  return registry;
}

}  // namespace

std::string PlatformName(TPeFilePlatform platform) {
  switch (platform) {
    case TPeFilePlatform::Win32:
      return "Win32";
    case TPeFilePlatform::Win64:
      return "Win64";
    case TPeFilePlatform::Unknown:
      break;
  }
  return "Unknown";
}

TVersionResource DefaultProgramVersionResource() {
  TVersionResource r;
  r.FixedFileVersion = kProgramFileVersion;
  r.FixedProductVersion = kProgramProductVersion;
  r.Strings = {
      {"CompanyName", "quorvane"},
      {"FileDescription", ""},
      {"FileVersion", VersionText(kProgramFileVersion)},
      {"InternalName", ""},
      {"LegalCopyright", ""},
      {"LegalTrademarks", ""},
      {"OriginalFilename", ""},
      {"ProductName", "Kuvo Stoneframe engine"},
      {"ProductVersion", IntToText(kProgramProductVersion[0]) + "." + IntToText(kProgramProductVersion[1])},
      {"Comments", ""},
  };
  return r;
}

void SetProgramVersionResource(const TVersionResource& resource) {
  TProgramState& s = Program();
  std::lock_guard<std::mutex> guard(s.lock);
  s.record = resource;
  if (s.info) s.retired.push_back(std::move(s.info));
}

TVersionResource ProgramVersionResource() {
  TProgramState& s = Program();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.record;
}

TScopedProgramVersion::TScopedProgramVersion(const TVersionResource& resource)
    : previous_(ProgramVersionResource()) {
  SetProgramVersionResource(resource);
}

TScopedProgramVersion::~TScopedProgramVersion() { SetProgramVersionResource(previous_); }

TModuleInformation::TModuleInformation(std::string file_name) : filename_(std::move(file_name)) {
  if (IsRunningProgram(filename_)) {
    running_program_ = true;
    resource_ = ProgramVersionResource();
    has_resource_ = true;
  }
  Load();
}

TModuleInformation::TModuleInformation(TRunningProgram, std::string file_name,
                                       const TVersionResource& resource)
    : filename_(std::move(file_name)), running_program_(true), has_resource_(true), resource_(resource) {
  Load();
}

TModuleInformation::TModuleInformation(std::string file_name, const TVersionResource* resource)
    : filename_(std::move(file_name)) {
  if (resource) {
    resource_ = *resource;
    has_resource_ = true;
  }
  Load();
}

void TModuleInformation::Load() {
  if (has_resource_) {
    pe_file_version_ = VersionText(resource_.FixedFileVersion);
    pe_product_version_ = VersionText(resource_.FixedProductVersion);
    company_name_ = GetValue("CompanyName");
    file_description_ = GetValue("FileDescription");
    std::string version = GetValue("FileVersion");
    for (size_t p; (p = version.find(", ")) != std::string::npos;) version.replace(p, 2, ".");
    file_version_ = version;
    internal_name_ = GetValue("InternalName");
    legal_copyright_ = GetValue("LegalCopyRight");
    legal_trademarks_ = GetValue("LegalTradeMarks");
    original_file_name_ = GetValue("OriginalFileName");
    product_name_ = GetValue("ProductName");
    product_version_ = GetValue("ProductVersion");
    comments_ = GetValue("Comments");
  }
  pe_platform_ = PlatformName(GetPlatform());
}

std::string TModuleInformation::GetValue(std::string_view name, std::string_view def) const {
  if (has_resource_)
    for (const auto& [key, value] : resource_.Strings)
      if (SameText(key, name)) return value;
  return std::string(def);
}

TPeFilePlatform TModuleInformation::GetPlatform() const {
  if (running_program_) {
#if defined(__x86_64__)
    return TPeFilePlatform::Win64;
#elif defined(__i386__)
    return TPeFilePlatform::Win32;
#else
    return TPeFilePlatform::Unknown;
#endif
  }
  return ReadHeader(filename_).platform;
}

TDateTime TModuleInformation::GetCompilationDate() const {
  THeaderInfo h = ReadHeader(filename_);
  double seconds = h.has_stamp ? static_cast<double>(h.stamp) : static_cast<double>(h.mtime_s);
  return seconds / kSecondsPerDay + kUnixDateDelta;
}

std::string TModuleInformation::ToString() const {
  const std::string& br = LineBreakStr();
  return "Filename= " + filename_ + br + "PeFileVersion= " + pe_file_version_ + br +
         "PeProductVersion= " + pe_product_version_ + br +
         "CompilationDate= " + DateTimeToLogText(GetCompilationDate()).substr(0, 19) + br +
         "CompanyName= " + company_name_ + br + "FileDescription= " + file_description_ + br +
         "FileVersion= " + file_version_ + br + "InternalName= " + internal_name_ + br +
         "LegalCopyright= " + legal_copyright_ + br + "LegalTrademarks= " + legal_trademarks_ + br +
         "OriginalFileName= " + original_file_name_ + br + "ProductName= " + product_name_ + br +
         "ProductVersion= " + product_version_ + br + "Comments= " + comments_;
}

const TModuleInformation& GetModuleInformation() {
  TProgramState& s = Program();
  std::lock_guard<std::mutex> guard(s.lock);
  if (!s.info) {
    std::string path = RunningProgramPath();
    s.info.reset(new TModuleInformation(TModuleInformation::TRunningProgram{}, path, s.record));
  }
  return *s.info;
}

std::string GetModuleFileNameStr() {
  {
    TProgramState& s = Program();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.info) return s.info->Filename();
  }
  return RunningProgramPath();
}

std::string GetCompanyName() { return GetModuleInformation().CompanyName(); }
std::string GetProductName() { return GetModuleInformation().ProductName(); }
std::string GetProductNameAndVersion() {
  const TModuleInformation& info = GetModuleInformation();
  return info.ProductName() + " (" + info.FileVersion() + ")";
}

// ---- Class lookup ----

TClassInfo::TClassInfo(std::string qualified_name, std::any factory, std::type_index base)
    : qualified_name_(std::move(qualified_name)), factory_(std::move(factory)), base_(base) {
  size_t dot = qualified_name_.rfind('.');
  class_name_ = dot == std::string::npos ? qualified_name_ : qualified_name_.substr(dot + 1);
}

void RegisterClassInfo(std::string qualified_name, std::any factory, std::type_index base) {
  TClassRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  for (const auto& c : r.classes)
    if (c->QualifiedName() == qualified_name)
      throw EInvalidOperation("A class named " + qualified_name + " already exists");
  r.classes.push_back(std::make_unique<TClassInfo>(std::move(qualified_name), std::move(factory), base));
}

void UnregisterClass(std::string_view qualified_name) {
  TClassRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  std::erase_if(r.classes, [&](const auto& c) { return c->QualifiedName() == qualified_name; });
}

const TClassInfo* FindClassByName(std::string_view name) {
  TClassRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  for (const auto& c : r.classes)
    if (c->QualifiedName() == name) return c.get();
  for (const auto& c : r.classes)
    if (SameText(c->ClassName(), name)) return c.get();
  return nullptr;
}

}  // namespace kuvo
