// The XML documentation of model objects kept in the attached database
// (xXMLDoku, and xXMLDokuTemp for objects not stored yet): one XML text per
// object, stored as its UTF-16LE code units compressed as one zlib stream.
#include "model/cache/cache_documentation.h"

#include <zlib.h>

#include <algorithm>
#include <string>
#include <utility>

#include "foundation/byte_stream.h"
#include "foundation/utf.h"
#include "model/cache/obj_cache.h"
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

}  // namespace kuvo
