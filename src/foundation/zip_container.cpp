#include "foundation/zip_container.h"

#include <algorithm>
#include <optional>

#include "foundation/collation.h"
#include "foundation/date_text.h"
#include "foundation/date_time.h"
#include "foundation/file_utils.h"
#include "foundation/kuvo_file_stream.h"
#include "foundation/messages.h"
#include "foundation/module_info.h"
#include "foundation/strings.h"
#include "foundation/serializer.h"
#include "foundation/temp_files.h"
#include "foundation/text_setting.h"
#include "platform/xml/xml.h"
#include "platform/zip/zip.h"

namespace kuvo {

std::string CurrentDatabaseLanguage;

namespace {

// The built-in container password of this program; see GetContainerPassword.
constexpr std::string_view kBuiltInContainerPassword = "Kq7Vx2";

TTextSetting& ContainerPasswordSetting() {
  static TTextSetting setting;
  return setting;
}

// The format version of what containers hold by default.
constexpr int32_t kContainerContentVersion = 6115;
// Deflate level 6, the zip format's normal level.
constexpr int kNormalCompression = 6;

[[noreturn]] void RaiseZipError(const zip::Error& error) {
  if (error.Kind() == zip::ErrorKind::UnsafeName) throw EUnsafeEntryName(error.what());
  throw EZipError(error.what());
}

// Runs a call of the zip layer, turning its failures into EZipError.
template <class F>
auto ZipCall(F&& call) -> decltype(call()) {
  try {
    return call();
  } catch (const zip::Error& error) {
    RaiseZipError(error);
  }
}

std::string Slashed(std::string_view name) {
  std::string result(name);
  for (char& c : result) {
    if (c == '\\') c = '/';
  }
  return result;
}

std::string WithoutLeadingSlashes(std::string_view path) {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  return std::string(path);
}

std::string Formatted(const char* format, std::string_view value) {
  return ReplaceAllText(format, "%s", value);
}

}  // namespace

bool IsFolderEntryName(std::string_view name) { return zip::IsDirectoryName(name); }

std::string GetContainerPassword() {
  return ContainerPasswordSetting().GetOr(kBuiltInContainerPassword);
}

void SetContainerPassword(std::string_view password) {
  ContainerPasswordSetting().Set(password);
}

// ---- TFileContents -----------------------------------------------------------------

TFileContents::TFileContents()
    : SpVersion(ServicePackNumber),
      Version(kContainerContentVersion),
      Language(CurrentDatabaseLanguage),
      Generator(GetProductNameAndVersion()),
      CreatedAt(UtcDateTimeToIso8601(NowUtc())) {}

TFileContents::TFileContents(const TFileContents& other) : TComponent() { Assign(other); }

TFileContents& TFileContents::operator=(const TFileContents& other) {
  if (this != &other) Assign(other);
  return *this;
}

const TPropList& TFileContents::ClassProperties() {
  static const TPropList& props = *new TPropList{
      Property(TIntegerCodec{}, "SpVersion", &TFileContents::SpVersion),
      Property(TIntegerCodec{}, "Version", &TFileContents::Version),
      Property(TStringCodec{}, "Language", &TFileContents::Language),
      Property(TStringCodec{}, "Password", &TFileContents::Password),
      Property(TStringCodec{}, "ContentType", &TFileContents::ContentType),
      Property(TStringCodec{}, "Comment", &TFileContents::Comment),
      Property(TStringCodec{}, "LicenseName", &TFileContents::LicenseName),
      Property(TStringCodec{}, "Caption", &TFileContents::Caption),
      Property(TStringCodec{}, "DataType", &TFileContents::DataType),
      Property(TStringCodec{}, "Filename", &TFileContents::Filename),
      Property(TStringCodec{}, "Generator", &TFileContents::Generator),
      Property(TStringCodec{}, "CreatedAt", &TFileContents::CreatedAt),
  };
  return props;
}

void TFileContents::Assign(const TPersistent& source) {
  const auto* other = dynamic_cast<const TFileContents*>(&source);
  if (other == nullptr) {
    TComponent::Assign(source);
    return;
  }
  SpVersion = other->SpVersion;
  Version = other->Version;
  Language = other->Language;
  Password = other->Password;
  ContentType = other->ContentType;
  Comment = other->Comment;
  LicenseName = other->LicenseName;
  Caption = other->Caption;
  DataType = other->DataType;
  Filename = other->Filename;
  Generator = other->Generator;
  CreatedAt = other->CreatedAt;
}

std::string TFileContents::ToString() const { return TSerializer::ToString(*this, TStreamingFormat::XML); }

void TFileContents::LoadFromXml(std::string_view xml) {
  TMemoryStream bytes{std::string(xml)};
  const std::string text = ReadStreamText(bytes);
  auto invalid = [](std::string_view reason) {
    return EReadError("Invalid XML in \"" + std::string(kContainerManifestName) + "\": " + std::string(reason));
  };
  // The serialisation reads any root element; the manifest is an object.
  try {
    const xml::Document document = xml::Document::Parse(text);
    const std::string root = document.Root().Name();
    if (!SameText(root, "object") && !SameText(root, "inherited") && !SameText(root, "inline"))
      throw invalid("the root is no object");
  } catch (const xml::Error& error) {
    throw invalid(error.what());
  }
  TMemoryStream source{text};
  TSerializer::LoadFromStream(source, *this, TStreamingFormat::XML);
}

// ---- TZipFileContainer ---------------------------------------------------------------

TZipFileContainer::TZipFileContainer(std::string file_name)
    : file_name_(std::move(file_name)), password_(GetContainerPassword()) {
  contents_.Filename = GetFileName(file_name_);
  contents_.DataType = UpperCaseStr(UndottedFileExt(GetFileExt(file_name_)));
}

TZipFileContainer::~TZipFileContainer() {
  archive_.reset();  // discards what was added, before the spooled files go
  ReleaseSpooledFiles();
}

void TZipFileContainer::ReleaseSpooledFiles() noexcept {
  for (const std::string& file : spooled_) {
    try {
      TTempFileManager::Instance().ReleaseFile(file, true);
    } catch (const std::exception&) {
      // Stays registered: the clean-up at program end tries again.
    }
  }
  spooled_.clear();
}

bool TZipFileContainer::IsOpen() const { return archive_ != nullptr; }

void TZipFileContainer::EnsureOpen() {
  if (!IsOpen()) Open();
}

void TZipFileContainer::Open() {
  if (IsOpen()) return;
  std::string folder = GetFileDir(file_name_);
  if (folder.empty()) folder = ".";
  // A container is often the first file of its folder (a new backup or
  // export folder): the folder is made here rather than counted as
  // write-protected.
  if (!DirectoryExistsLong(folder)) {
    try {
      ForceDirectoriesLong(folder);
    } catch (const EOSError&) {
      // Cannot be created: reported as write-protected below.
    }
  }
  if (IsDirectoryReadOnly(folder)) {
    ShowWarningMessage(Formatted(kFolderWriteProtectedMessage, folder));
    return;
  }
  if (!IsValidOrNew()) throw EInvalidContainer(kInvalidArchiveMessage);
  archive_ = ZipCall([this] { return zip::Archive::Open(ToLongPath(file_name_), true); });
  try {
    ReadManifest();
  } catch (...) {
    archive_.reset();
    throw;
  }
}

bool TZipFileContainer::IsValidOrNew() const {
  return !FileExistsLong(file_name_) || zip::IsValidArchive(ToNativePath(file_name_));
}

void TZipFileContainer::CheckOpen() const {
  if (!IsOpen()) throw EInvalidOperation(kContainerNotOpenMessage);
}

zip::Archive& TZipFileContainer::Archive() const {
  CheckOpen();
  return *archive_;
}

void TZipFileContainer::ReadManifest() {
  zip::Archive& archive = Archive();
  std::optional<uint64_t> index = ZipCall([&] { return archive.Find(kContainerManifestName); });
  if (!index) return;
  // The manifest is stored without password.
  std::string xml = ZipCall([&] { return archive.ReadEntry(*index, "", kMaxManifestSize); });
  contents_.LoadFromXml(xml);
}

void TZipFileContainer::WriteManifest() {
  zip::Archive& archive = Archive();
  std::string xml = contents_.ToString();
  zip::AddOptions options;
  options.compression_level = kNormalCompression;
  ZipCall([&] { archive.AddBytes(kContainerManifestName, xml, options); });
}

void TZipFileContainer::SaveAndClose() {
  ForceFileDirectory(file_name_);
  WriteManifest();
  Close();
}

void TZipFileContainer::Close() {
  if (!IsOpen()) return;
  std::unique_ptr<zip::Archive> archive = std::move(archive_);
  try {
    ZipCall([&] { archive->Commit(); });
  } catch (...) {
    ReleaseSpooledFiles();
    throw;
  }
  ReleaseSpooledFiles();
}

bool TZipFileContainer::FindFirstEntry(std::string_view mask) {
  zip::Archive& archive = Archive();
  std::string slashed_mask = Slashed(mask);
  for (const zip::EntryInfo& entry : ZipCall([&] { return archive.Entries(); })) {
    if (MatchesFileMask(Slashed(entry.name), slashed_mask)) return true;
  }
  return false;
}

std::vector<std::string> TZipFileContainer::GetEntryNames() {
  zip::Archive& archive = Archive();
  std::vector<std::string> names;
  for (const zip::EntryInfo& entry : ZipCall([&] { return archive.Entries(); })) names.push_back(entry.name);
  return names;
}

std::string TZipFileContainer::ExtractTo(std::string_view mask, std::string_view folder) {
  zip::Archive& archive = Archive();
  std::string slashed_mask = Slashed(mask);
  std::vector<zip::EntryInfo> matching;
  for (zip::EntryInfo& entry : ZipCall([&] { return archive.Entries(); })) {
    if (MatchesFileMask(Slashed(entry.name), slashed_mask)) matching.push_back(std::move(entry));
  }
  Extract(matching, folder, TExtractLimits{});
  return CombinePath(folder, mask);
}

std::vector<std::string> TZipFileContainer::ExtractEntries(const std::vector<std::string>& entry_names,
                                                           std::string_view folder, const TExtractLimits& limits) {
  zip::Archive& archive = Archive();
  const std::vector<zip::EntryInfo> entries = ZipCall([&] { return archive.Entries(); });
  std::vector<zip::EntryInfo> chosen;
  for (const std::string& name : entry_names) {
    auto found = std::find_if(entries.begin(), entries.end(), [&](const zip::EntryInfo& e) { return e.name == name; });
    if (found == entries.end()) throw EZipError("No entry \"" + name + "\" in zip archive \"" + file_name_ + "\"");
    chosen.push_back(*found);
  }
  return Extract(chosen, folder, limits);
}

std::vector<std::string> TZipFileContainer::Extract(const std::vector<zip::EntryInfo>& entries, std::string_view folder,
                                                    const TExtractLimits& limits) {
  zip::Archive& archive = Archive();
  // All names are checked before the first file is written.
  for (const zip::EntryInfo& entry : entries) {
    if (!zip::IsSafeEntryName(entry.name)) {
      throw EUnsafeEntryName("Entry name \"" + entry.name + "\" would leave the folder \"" + std::string(folder) +
                             "\"; nothing was extracted");
    }
  }
  std::vector<std::string> paths;
  if (entries.empty()) return paths;
  std::string target = ToNativePath(folder);
  if (target.empty()) target = ".";
  ForceDirectoriesLong(target);
  uint64_t total = 0;
  std::vector<std::string> written;  // the files, for the clean-up
  try {
    for (const zip::EntryInfo& entry : entries) {
      // The room left in all bounds this entry when it is the smaller bound.
      const uint64_t room = limits.MaxTotalSize - total;
      const bool total_bounds = room < limits.MaxEntrySize;
      const uint64_t bound = total_bounds ? room : limits.MaxEntrySize;
      std::string path;
      try {
        path = archive.ExtractEntryToFolder(entry.index, target, password_, bound);
      } catch (const zip::Error& error) {
        if (error.Kind() != zip::ErrorKind::TooLarge) RaiseZipError(error);
        if (total_bounds) {
          throw EExtractionTooLarge("The entries extracted from \"" + file_name_ + "\" are larger than " +
                                    std::to_string(limits.MaxTotalSize) + " bytes in all; nothing was extracted");
        }
        throw EExtractionTooLarge("Entry \"" + entry.name + "\" of \"" + file_name_ + "\" is larger than " +
                                  std::to_string(limits.MaxEntrySize) + " bytes; nothing was extracted");
      }
      paths.push_back(path);
      if (IsFolderEntryName(entry.name)) continue;
      written.push_back(path);
      // Never more than the bound: the zip layer stops at it.
      total += static_cast<uint64_t>(std::max<int64_t>(GetFileSizeLong(path), 0));
    }
  } catch (...) {
    for (const std::string& file : written) {
      try {
        DeleteFileIfExists(file);
      } catch (const EOSError&) {
        // The failure that brought us here is the one to report.
      }
    }
    throw;
  }
  return paths;
}

void TZipFileContainer::ExtractToStream(std::string_view entry_name, TStream& stream) {
  zip::Archive& archive = Archive();
  std::string wanted = Slashed(entry_name);
  std::vector<zip::EntryInfo> entries = ZipCall([&] { return archive.Entries(); });
  const zip::EntryInfo* found = nullptr;
  for (const zip::EntryInfo& entry : entries) {
    if (Slashed(entry.name) == wanted) {
      found = &entry;
      break;
    }
  }
  if (found == nullptr) {
    for (const zip::EntryInfo& entry : entries) {
      if (SameText(Slashed(entry.name), wanted)) {
        found = &entry;
        break;
      }
    }
  }
  if (found == nullptr) {
    throw EZipError("No entry \"" + std::string(entry_name) + "\" in zip archive \"" + file_name_ + "\"");
  }
  ZipCall([&] {
    archive.ReadEntry(found->index, password_, [&stream](const char* data, size_t size) { stream.Write(data, size); });
  });
}

void TZipFileContainer::AddFiles(std::string_view mask, std::string_view folder) {
  AddFilesEx(mask, folder, store_path_);
}

void TZipFileContainer::AddFilesEx(std::string_view mask, std::string_view folder, TZipStorePath store_path) {
  zip::Archive& archive = Archive();
  std::string pattern = CombinePath(folder, mask);
  std::string search_folder = GetFileDir(pattern);
  std::string name_mask = GetFileName(pattern);
  std::string base = Slashed(ToNativePath(folder));
  while (base.size() > 1 && base.back() == '/') base.pop_back();

  const zip::AddOptions options = EntryOptions();
  for (const std::string& file : FindFiles(name_mask, search_folder, false)) {
    std::string native = ToNativePath(file);
    std::string entry_name;
    switch (store_path) {
      case spNoPath:
        entry_name = GetFileName(native);
        break;
      case spFullPath:
        entry_name = WithoutLeadingSlashes(NormalizePath(native));
        break;
      case spRelativePath:
      default:
        if (!base.empty() && native.size() > base.size() && native.compare(0, base.size(), base) == 0 &&
            native[base.size()] == '/') {
          entry_name = native.substr(base.size() + 1);
        } else {
          entry_name = GetFileName(native);
        }
        break;
    }
    ZipCall([&] { archive.AddFile(entry_name, native, options); });
  }
}

void TZipFileContainer::AddStream(TStream& stream, std::string_view entry_name) {
  zip::Archive& archive = Archive();
  stream.SetPosition(0);
  if (stream.Size() <= static_cast<int64_t>(kMaxInMemoryEntrySize)) {
    std::string bytes;
    char buffer[64 * 1024];
    for (;;) {
      size_t n = stream.Read(buffer, sizeof buffer);
      if (n == 0) break;
      bytes.append(buffer, n);
    }
    AddBytes(entry_name, bytes);
    return;
  }
  // Copied in pieces into a file of its own, which the archive reads when it
  // is written: the entry is never held whole, and the stream may go at once.
  const std::string spool = TTempFileManager::Instance().GetTempFileName(".zipentry");
  spooled_.push_back(spool);
  {
    TFileStream file(ToNativePath(spool), fmCreate);
    file.CopyFrom(stream, 0);
  }
  const std::string name = Slashed(entry_name);
  const zip::AddOptions options = EntryOptions();
  ZipCall([&] { archive.AddFile(name, ToNativePath(spool), options); });
}

void TZipFileContainer::AddText(std::string_view text, std::string_view entry_name) { AddBytes(entry_name, text); }

zip::AddOptions TZipFileContainer::EntryOptions() const {
  zip::AddOptions options;
  options.compression_level = kNormalCompression;
  if (!password_.empty()) {
    options.encryption = zip::Encryption::TraditionalPkware;
    options.password = password_;
  }
  return options;
}

void TZipFileContainer::AddBytes(std::string_view entry_name, std::string_view bytes) {
  zip::Archive& archive = Archive();
  const zip::AddOptions options = EntryOptions();
  std::string name = Slashed(entry_name);
  ZipCall([&] { archive.AddBytes(name, bytes, options); });
}

void TZipFileContainer::SetInMemory(bool value) {
  if (value) throw ENotSupportedException("In-memory zip containers are not supported");
  in_memory_ = false;
}

}  // namespace kuvo
