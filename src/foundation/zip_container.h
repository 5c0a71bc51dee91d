// The zip file container (module Vx.Files): a password-protected zip archive
// that describes itself.
//
// Beside the entries its users put in, a container holds the manifest entry
// "contents.xml": a `TFileContents` in the XML form of the component
// serialisation, with the format version, service-pack number, language,
// data kind, file name, caption, generator and creation time of what it
// contains. The manifest is stored without password so that it can be read
// before anything else; every other entry is stored deflated at the normal
// level and encrypted with the traditional PKWARE method under the container
// password, the form existing containers have.
//
// The database backup keeps a database file in a container (data kind
// "sqlite"), the model-file export a model text stream and its dashboards,
// the parameter-package export its JSON package.
//
// Typical use: construct on a file name; EnsureOpen; fill Contents() and add
// entries, then SaveAndClose (also called CreateNew) - or read Contents() and
// extract entries, then Close.
//
// Entry names are UTF-8 texts; '\' in a name or mask is stored and matched as
// the zip format's '/'. Masks match the whole entry name with the wildcards
// '*' and '?', ignoring case ("*" crosses folder parts).
//
// Added entries are written when the container is closed (Close or
// SaveAndClose): the archive is then written beside the target and renamed
// over it, so a failure leaves the file as it was. A container destroyed
// without closing discards what was added since it was opened.
//
// Extraction confines every entry to the target folder: names with "..",
// absolute names and names with a drive are refused (EUnsafeEntryName)
// before anything is written. It may be bounded (TExtractLimits): each entry
// and all entries of one call are measured on the bytes they inflate to, as
// they are written, so that a small archive cannot fill the disk whatever
// sizes it states. An extraction that fails leaves none of the files it
// wrote.
//
// Failures of the zip layer (missing entry, wrong password, disk full) raise
// EZipError with the layer's text. The container password never appears in
// a message or a log.
//
// Threads: a container is used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/byte_stream.h"
#include "foundation/component.h"
#include "foundation/errors.h"

namespace kuvo {

namespace zip {
class Archive;
struct AddOptions;
struct EntryInfo;
}

// The language of the current database: the database layer sets it whenever
// the language of the current database is set; empty until then. The
// manifest takes it as its default language. Process-wide and unguarded:
// set it on the thread that writes containers.
extern std::string CurrentDatabaseLanguage;

// The container password: one value for all containers, a setting whose
// default is the built-in value. Containers written under another value open
// only after it is configured with SetContainerPassword (at start-up, before
// containers are used); the empty text restores the built-in value. Never
// logged, shown or stored by this code.
std::string GetContainerPassword();
void SetContainerPassword(std::string_view password);

// A failure of the zip layer, with its text.
KUVO_DECLARE_EXCEPTION(EZipError, Exception);
// The file exists but is no zip archive: "File is not a valid archive".
KUVO_DECLARE_EXCEPTION(EInvalidContainer, EZipError);
// An entry to extract has a name that would leave the target folder.
KUVO_DECLARE_EXCEPTION(EUnsafeEntryName, EZipError);
// What an extraction would write passes its TExtractLimits.
KUVO_DECLARE_EXCEPTION(EExtractionTooLarge, EZipError);

// Bounds of one extraction call, in bytes of inflated data.
struct TExtractLimits {
  uint64_t MaxEntrySize = UINT64_MAX;  // of each entry
  uint64_t MaxTotalSize = UINT64_MAX;  // of all entries of the call together
};

// Whether an entry name names a folder rather than a file: it ends with '/'
// or '\'. Extracting such an entry only creates its folder.
bool IsFolderEntryName(std::string_view name);

inline constexpr const char* kContainerManifestName = "contents.xml";
// A manifest is a few hundred bytes; one that inflates to more than this is
// refused (EZipError) rather than read into memory.
inline constexpr uint64_t kMaxManifestSize = 1024 * 1024;
// A stream added as an entry up to this size is taken into memory; a larger
// one is copied in pieces into a temporary file that the archive reads when
// it is written (and that goes when the container is closed or destroyed).
inline constexpr uint64_t kMaxInMemoryEntrySize = 4 * 1024 * 1024;
inline constexpr const char* kFolderWriteProtectedMessage = "Folder %s is write protected";
inline constexpr const char* kInvalidArchiveMessage = "File is not a valid archive";
inline constexpr const char* kContainerNotOpenMessage = "Must open container before accessing its contents";

// The manifest: a component whose published properties are streamed, in
// this order, by the component serialisation (serializer.h) in the XML form;
// integers are always streamed, strings only when not empty. Copies carry
// the property values only.
class TFileContents : public TComponent {
 public:
  // SpVersion = ServicePackNumber, Version = 6115, Language =
  // CurrentDatabaseLanguage, Generator = GetProductNameAndVersion(),
  // CreatedAt = now in UTC as ISO 8601 with milliseconds and "Z"; the other
  // texts empty.
  TFileContents();
  TFileContents(const TFileContents& other);
  TFileContents& operator=(const TFileContents& other);

  std::string ClassName() const override { return "TFileContents"; }
  static const TPropList& ClassProperties();
  const TPropList& Properties() const override { return ClassProperties(); }
  void Assign(const TPersistent& source) override;

  int32_t SpVersion = 0;
  int32_t Version = 0;
  std::string Language;
  std::string Password;  // not used by the system; stays empty
  std::string ContentType;
  std::string Comment;
  std::string LicenseName;
  std::string Caption;
  std::string DataType;
  std::string Filename;
  std::string Generator;
  std::string CreatedAt;

  // The manifest's XML text.
  std::string ToString() const;
  // Reads the XML text over the current values: properties missing in the
  // text keep their values, properties the class does not have and values of
  // the wrong kind are skipped. Text that is not well-formed XML, or whose
  // root is no object, raises EReadError and leaves the values as they were.
  void LoadFromXml(std::string_view xml);
};

// How AddFilesEx names the entries of added files.
enum TZipStorePath : uint8_t {
  spNoPath = 0,        // the file name only
  spRelativePath = 1,  // the path below the given folder
  spFullPath = 2,      // the full path without its leading '/'
};

class TZipFileContainer {
 public:
  // Nothing is opened yet. The manifest's Filename becomes the name part of
  // `file_name`, its DataType the extension without its point in upper case
  // ("report.zip": "report.zip", "ZIP").
  explicit TZipFileContainer(std::string file_name);
  TZipFileContainer(const TZipFileContainer&) = delete;
  TZipFileContainer& operator=(const TZipFileContainer&) = delete;
  // Discards what was added and not yet written by Close or SaveAndClose.
  ~TZipFileContainer();

  // Open when not open.
  void EnsureOpen();
  // Creates the container's folder when missing. When that folder cannot be
  // written: shows the warning "Folder %s is write protected" and returns
  // with the container closed. A file that is no zip archive raises
  // EInvalidContainer; a missing file starts a new archive. Then reads the
  // manifest when the archive has one.
  void Open();
  bool IsOpen() const;
  // The file is a zip archive, or does not exist yet.
  bool IsValidOrNew() const;
  // Reads "contents.xml", when the archive holds it, into Contents().
  // EZipError when it is larger than kMaxManifestSize.
  void ReadManifest();
  // Adds Contents() as "contents.xml" without password, replacing an older one.
  void WriteManifest();
  // Creates the folder of the file, WriteManifest, Close.
  void SaveAndClose();
  void CreateNew() { SaveAndClose(); }
  // Writes what was added and closes the archive; nothing when closed.
  void Close();
  // EInvalidOperation "Must open container before accessing its contents"
  // when the archive is not open.
  void CheckOpen() const;

  // Whether an entry matches the mask.
  bool FindFirstEntry(std::string_view mask);
  // The names of all entries, in archive order.
  std::vector<std::string> GetEntryNames();
  // Extracts the entries matching the mask into `folder` (created when
  // missing), replacing files there; returns CombinePath(folder, mask).
  // EUnsafeEntryName, before anything is written, when a matching entry's
  // name would leave the folder. On any failure the files written by this
  // call are deleted again.
  std::string ExtractTo(std::string_view mask, std::string_view folder);
  // Extracts exactly the named entries (names as GetEntryNames gives them;
  // no wildcards) into `folder` as ExtractTo does, within `limits`: an entry
  // larger than MaxEntrySize, or one that takes the call past MaxTotalSize,
  // raises EExtractionTooLarge as soon as its data passes the bound, and the
  // files written by this call are deleted. EZipError for a name the archive
  // does not hold, before anything is written. Returns the path of each
  // entry (a folder entry's folder), in the order of `entry_names`.
  std::vector<std::string> ExtractEntries(const std::vector<std::string>& entry_names, std::string_view folder,
                                          const TExtractLimits& limits);
  // Writes the content of the entry (found by its name, '\' and '/' alike,
  // ignoring case when there is no exact match) into `stream` at its
  // position, in pieces of at most 64 KiB (ExtractTo writes files the same
  // way): an entry is never held whole. EZipError when there is no such
  // entry.
  void ExtractToStream(std::string_view entry_name, TStream& stream);

  // Adds every file (not sub-folders) of `folder` matching `mask`; a mask
  // with a path part searches that folder below `folder` (or the absolute
  // one). Entries are named as StorePath() says.
  void AddFiles(std::string_view mask, std::string_view folder);
  // AddFiles with `store_path` for this call.
  void AddFilesEx(std::string_view mask, std::string_view folder, TZipStorePath store_path);
  // Adds the whole content of the stream, from its start, as an entry; the
  // stream is read at once (in pieces) and may go afterwards.
  void AddStream(TStream& stream, std::string_view entry_name);
  // Adds the text (its UTF-8 bytes) as an entry.
  void AddText(std::string_view text, std::string_view entry_name);

  // In-memory archives are not supported: true raises ENotSupportedException.
  void SetInMemory(bool value);
  bool InMemory() const { return in_memory_; }

  const std::string& FileName() const { return file_name_; }
  TFileContents& Contents() { return contents_; }
  const TFileContents& Contents() const { return contents_; }
  TZipStorePath StorePath() const { return store_path_; }
  void SetStorePath(TZipStorePath value) { store_path_ = value; }

 private:
  zip::Archive& Archive() const;
  // The common part of ExtractTo and ExtractEntries.
  std::vector<std::string> Extract(const std::vector<zip::EntryInfo>& entries, std::string_view folder,
                                   const TExtractLimits& limits);
  void AddBytes(std::string_view entry_name, std::string_view bytes);
  // Deflated at the normal level, encrypted under the container password.
  zip::AddOptions EntryOptions() const;
  // Deletes the temporary files of added streams.
  void ReleaseSpooledFiles() noexcept;

  std::string file_name_;
  std::unique_ptr<zip::Archive> archive_;
  TFileContents contents_;
  std::string password_;
  bool in_memory_ = false;
  TZipStorePath store_path_ = spRelativePath;
  // Temporary files holding added streams until the archive is written.
  std::vector<std::string> spooled_;
};

}  // namespace kuvo
