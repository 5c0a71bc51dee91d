// The XML documentation of model objects kept in the attached database
// (xXMLDoku, and xXMLDokuTemp for objects not stored yet): one XML text per
// object, stored as its UTF-16LE code units compressed as one zlib stream.
#include "model/cache/cache_documentation.h"

#include <zlib.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "foundation/byte_stream.h"
#include "foundation/date_time.h"
#include "foundation/debug_log.h"
#include "foundation/file_utils.h"
#include "foundation/strings.h"
#include "foundation/system_info.h"
#include "foundation/utf.h"
#include "model/cache/documentation_files.h"
#include "model/cache/obj_cache.h"
#include "model/core/documentation_links.h"
#include "model/core/path_macros.h"
#include "storage/database_info.h"
#include "storage/declared_schema_fields.h"
#include "storage/field_constraint.h"
#include "storage/sqlite_store.h"

namespace kuvo {

namespace {

// The reader takes the text in pieces of this many UTF-16 units; each piece
// ends at its first U+0000.
constexpr size_t kReadPieceUnits = 2000;

IDataFieldConstraintPtr RowsOf(const TKuvoObject& object) {
  return CreateEqualsConstraint2(fid::xXMLDoku_xTyp, object.GetSTypeId(), fid::xXMLDoku_xID, object.GetId());
}

// `text` with the first occurrence of `what` (without regard to case)
// replaced by `with`; unchanged when there is none.
std::string ReplaceFirstText(std::string_view text, std::string_view what, std::string_view with) {
  if (what.empty()) return std::string(text);
  const int32_t pos = FindPos(what, text, 1, true);
  if (pos <= 0) return std::string(text);
  const auto at = static_cast<size_t>(pos - 1);
  return std::string(text.substr(0, at)) + std::string(with) + std::string(text.substr(at + what.size()));
}

bool ContainsText(std::string_view text, std::string_view what) { return FindPos(what, text, 1, true) > 0; }

void WriteCompressed(IDataSet& row, int32_t field, std::string_view text) {
  TMemoryStream blob(CompressDocumentationText(text));
  blob.SetPosition(0);
  row.WriteBlobFromStream(field, blob);
}

}  // namespace

std::string CompressDocumentationText(std::string_view text) {
  const std::u16string units = Utf8ToUtf16(text);
  std::string bytes;
  bytes.reserve(units.size() * 2);
  for (char16_t unit : units) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::string compressed(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(compressed.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                static_cast<uLong>(bytes.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
    throw EDocumentationBlobError("The documentation text could not be compressed");
  compressed.resize(size);
  return compressed;
}

std::string DecompressDocumentationText(std::string_view blob) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) throw EDocumentationBlobError("The stored documentation cannot be read");
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(blob.data()));
  stream.avail_in = static_cast<uInt>(blob.size());
  std::string bytes;
  char buffer[16384];
  int result = Z_OK;
  while (result != Z_STREAM_END) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    result = inflate(&stream, Z_NO_FLUSH);
    if (result != Z_OK && result != Z_STREAM_END) {
      inflateEnd(&stream);
      throw EDocumentationBlobError("The stored documentation is damaged");
    }
    bytes.append(buffer, sizeof buffer - stream.avail_out);
    if (result == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) {
      inflateEnd(&stream);
      throw EDocumentationBlobError("The stored documentation is damaged");
    }
  }
  inflateEnd(&stream);
  std::u16string units;
  const size_t count = bytes.size() / 2;
  for (size_t start = 0; start < count; start += kReadPieceUnits) {
    const size_t end = std::min(count, start + kReadPieceUnits);
    for (size_t i = start; i < end; ++i) {
      const auto unit = static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                              (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
      if (unit == 0) break;
      units.push_back(unit);
    }
  }
  return Utf16ToUtf8(units);
}

std::string TObjCache::GetXmlDocumentation(TKuvoObject* object) {
  if (object == nullptr || !HasDatabase()) return {};
  TDatabaseInfoBase& store = *TCacheBase::GetDatabaseInfo();
  const TStoreConnection connection(store);
  IDataSetPtr rows = store.OpenTable(TKuvoDBTables::zdbtXMLDocu, RowsOf(*object));
  if (rows == nullptr) return {};
  std::string text;
  WithStoreDataSet(store, rows, [&](IDataSet& row) {
    row.First();
    if (row.Eof()) return;
    TMemoryStream blob;
    row.ReadBlobToStream(fid::xXMLDoku_xXML, blob);
    text = DecompressDocumentationText(blob.Bytes());
  });
  return text;
}

void TObjCache::SetXmlDocumentation(TKuvoObject* object, std::string_view text) {
  // An empty text leaves the stored documentation as it is.
  if (object == nullptr || text.empty() || !HasDatabase()) return;
  TDatabaseInfoBase& store = *TCacheBase::GetDatabaseInfo();
  const TStoreConnection connection(store);
  RunInStoreTransaction(store, "SetXmlDocumentation", [&] {
    DeleteXmlDocumentation(object);
    IDataSetPtr rows = store.OpenEmptyTable(TKuvoDBTables::zdbtXMLDocu);
    if (rows == nullptr) return;
    WithStoreDataSet(store, rows, [&](IDataSet& row) {
      row.BeforeWrite();
      row.Append();
      row.SetAsInteger(fid::xXMLDoku_xTyp, object->GetSTypeId());
      row.SetAsInteger(fid::xXMLDoku_xID, object->GetId());
      WriteCompressed(row, fid::xXMLDoku_xXML, text);
      row.Post();
    });
  });
}

void TObjCache::DeleteXmlDocumentation(TKuvoObject* object) {
  if (object == nullptr || !HasDatabase()) return;
  TCacheBase::GetDatabaseInfo()->DeleteRows(TKuvoDBTables::zdbtXMLDocu, RowsOf(*object));
}

void TObjCache::StoreXmlDocumentationByGuid(int32_t kind, const TGUID& guid, std::string_view text) {
  if (IsNullGuid(guid) || text.empty() || !HasDatabase()) return;
  auto* store = dynamic_cast<TSqLiteDatabaseInfo*>(TCacheBase::GetDatabaseInfo());
  if (store == nullptr) return;
  const TStoreConnection connection(*store);
  IDataSetPtr rows = store->OpenDocumentationTempRow(guid);
  if (rows == nullptr) return;
  WithStoreDataSet(*store, rows, [&](IDataSet& row) {
    row.First();
    // A row kept for the GUID already stays as it is.
    if (!row.Eof()) return;
    row.BeforeWrite();
    row.Append();
    row.SetAsInteger(fid::xXMLDoku_xTyp, kind);
    row.SetAsGuid(fid::xProzesse_xGUID, guid);
    WriteCompressed(row, fid::xXMLDoku_xXML, text);
    row.Post();
  });
}


// ---------------------------------------------------------------- documentation files

std::string TObjCache::CollapsePathMacros(std::string_view path) {
  if (path.empty()) return {};
  // The documentation folder lies inside the program folder: it goes first.
  std::string result = ReplaceFirstText(path, GetDocumentationFolder(GetDatabaseLanguageCode()), kDocumentationMacro);
  result = ReplaceFirstText(result, GetSpecialFolder(sfProgram), kKuvoDirectoryMacroName);
  // The files kept in a database have no folder of their own on disk, so
  // nothing of a local path stands for them.
  return result;
}

std::string TObjCache::ResolveDocumentationFile(std::string_view link) {
  // Every local result is checked against the documented folders at the end
  // (symbolic links included), and an address other than http or https is
  // refused: links come from model files and databases.
  const std::vector<std::string> folders = GetDocumentationFileFolders();
  auto checked = [&](std::string_view result) { return ConfineDocumentationLink(result, folders); };
  std::string path = ReplaceFirstText(link, kDocumentationMacro, GetDocumentationFolder(GetDatabaseLanguageCode()));
  std::shared_ptr<IFileManager> files = GetFileManager();
  // A file kept in the database is named by its key in the database's file
  // store, which has no folder on disk.
  if (ContainsText(path, "<DB-directory>") && files != nullptr)
    return files->GetFile(GetFileName(path))->GetNormalizedFileName();
  if (ContainsText(path, kKuvoDirectoryMacroName)) {
    // Confined to the program folder: a link cannot name a file outside it
    // (EPathOutsideFolder).
    const std::string local = ResolveMacroPath(path, "", GetSpecialFolder(sfProgram));
    if (FileExistsLong(local)) return checked(local);
    const std::string name = GetFileName(path);
    const std::string folder = CombinePath(GetSpecialFolder(sfUserData), kDocuDownloadFolder);
    const std::string cached = ConfineToFolder(folder, name);
    if (cached != folder && FileExistsLong(cached)) {
      const double today = static_cast<double>(static_cast<int64_t>(Now()));
      if (today <= GetFileDate(cached) + kDocuDownloadMaxAgeDays) return checked(cached);
      DeleteFileIfExists(cached);
    }
    if (cached == folder) return checked(local);
    ForceDirectoriesLong(folder);
    const std::string url = BuildDocumentationUrl(GetDocuUrlFormat(), name);
    if (url.empty()) {
      DebugLog("Documentation download refused: the address format is no http or https address", false);
      return checked(local);
    }
    DebugLog("TFile.TryDownload( " + url + " )", false);
    IDocumentationDownloader* downloader = DocumentationDownloaderSlot().Get();
    if (downloader != nullptr && downloader->TryDownload(url, cached) && FileExistsLong(cached))
      return checked(cached);
    return checked(local);
  }
  if (!IsAbsolutePath(path) && files != nullptr && files->FileExists(link))
    return files->GetFile(GetFileName(path))->GetNormalizedFileName();
  return checked(path);
}

}  // namespace kuvo
