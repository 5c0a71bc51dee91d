#include "model/cache/cache_stream.h"

#include <algorithm>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include "foundation/collation.h"
#include "foundation/debug_log.h"
#include "foundation/errors.h"
#include "foundation/file_utils.h"
#include "foundation/kuvo_file_stream.h"
#include "foundation/messages.h"
#include "foundation/number_text.h"
#include "foundation/progress.h"
#include "foundation/stream_fields.h"
#include "foundation/strings.h"
#include "foundation/temp_files.h"
#include "foundation/text_encryption.h"
#include "foundation/text_setting.h"
#include "model/cache/object_cache.h"
#include "model/core/dependency_marks.h"
#include "model/core/folder.h"
#include "model/core/model_factory.h"
#include "model/core/remembered_cast.h"
#include "model/core/stream_object.h"
#include "storage/file_manager.h"
#include "storage/storage_errors.h"

namespace kuvo {

namespace {

constexpr int32_t kUserKind = Ord(TObjectType::User);

// Progress of owner 1 while the kinds are read: rank × 450 div 15 + 50.
constexpr int32_t kRankProgressScale = 450;
constexpr int32_t kRankProgressBase = 50;

// The prefix of an encrypted password field (the same form the user lines
// use), so that a model file never holds a balance file's password in the
// clear.
constexpr std::string_view kPasswordFieldMarker = "\x01" "enc1:";

TTextSetting& BalanceFolderSetting() {
  static TTextSetting setting;
  return setting;
}

// Sets a flag for the lifetime of the guard.
class TFlagGuard {
 public:
  explicit TFlagGuard(bool& flag) : flag_(flag), old_(flag) { flag_ = true; }
  ~TFlagGuard() { flag_ = old_; }
  TFlagGuard(const TFlagGuard&) = delete;
  TFlagGuard& operator=(const TFlagGuard&) = delete;

 private:
  bool& flag_;
  bool old_;
};

TStreamKuvoObject& RequireStreamObject(TKuvoObject* object) {
  auto* streamed = RememberedCast<TStreamKuvoObject>(object);
  if (streamed == nullptr) throw EInvalidCast("Invalid class typecast");
  return *streamed;
}

// The count at the start of a section's count line. A count that is no
// count would read an empty model without a word, so it is an error.
int32_t ReadSectionCount(TKuvoFileStream& stream, const std::string& line, size_t& pos, const char* what) {
  return stream.ReadCountField(line, pos, what);
}

// Whether the count line holds a further field after `pos`.
bool HasMoreFields(const std::string& line, size_t pos) { return pos < line.size(); }

// The header line of a balance section from the values of the balance file.
std::string BalanceHeaderLine(const TKuvoFileStream& balance) {
  return QuoteField(balance.Language()) + "," + QuoteField(BalancePasswordToField(balance.Password())) + "," +
         IntToText(balance.Version()) + "," + BoolToField(balance.IsCompressed()) + "," +
         QuoteField(balance.ContentType()) + "," + QuoteField(balance.Comment()) + "," +
         QuoteField(balance.LicenseName());
}

// The balance file options of a section header line.
TKuvoFileStreamOptions BalanceOptionsFromLine(const std::string& line) {
  TKuvoFileStreamOptions options;
  size_t pos = 0;
  options.Language = GetNextField(line, pos);
  options.Password = BalancePasswordFromField(GetNextField(line, pos));
  options.Version = GetNextIntField(line, pos);
  options.Compressed = GetNextBoolField(line, pos);
  options.ContentType = GetNextField(line, pos);
  options.Comment = GetNextField(line, pos);
  options.LicenseName = GetNextField(line, pos);
  return options;
}

bool IsMarker(const std::string& line, std::string_view marker) { return SameText(line, marker); }

}  // namespace

// ---------------------------------------------------------------- helpers

std::string GetBalanceFileFolder() {
  const std::string folder = BalanceFolderSetting().Get();
  if (folder.empty()) {
    // The temporary-file manager prepares the temporary data folder (private
    // to the user, checked) as the parent of its process folder.
    return GetFileDir(TTempFileManager::Instance().GetRootFolder());
  }
  if (!ForceDirectoriesLong(folder)) RaiseOSError(EEXIST, "Dir: " + folder);
  return folder;
}

void SetBalanceFileFolder(std::string_view folder) {
  BalanceFolderSetting().Set(folder);
}

std::string BalanceFileBaseName(std::string_view balance_name) {
  std::string name = ReplaceInvalidFileNameChars(balance_name, U'_');
  if (name.empty()) name = "_";
  return name;
}

std::string StoredBalanceFileName(std::string_view balance_name) {
  return EnsureFileExt(BalanceFileBaseName(balance_name), kBalanceFileExtension);
}

std::string BalanceTempFileName(std::string_view balance_name) {
  return BalanceFileBaseName(balance_name) + "." + std::string(kBalanceFileExtension);
}

std::string BalanceTempFilePath(std::string_view balance_name) {
  return CombinePath(GetBalanceFileFolder(), BalanceTempFileName(balance_name));
}

std::string ObjectLineLogText(std::string_view first_line) {
  size_t pos = 0;
  const std::string type_text = TrimWhite(GetNextField(first_line, pos));
  const std::string id_text = TrimWhite(GetNextField(first_line, pos));
  size_t kind_pos = 0;
  const int32_t kind = ReadSTypeIdField(first_line, kind_pos);
  // Numbers only: a field that is no number is not repeated.
  std::string text = (TryTextToInt(type_text) ? type_text : "?") + "," + (TryTextToInt(id_text) ? id_text : "?");
  if (kind == kUserKind) return text;
  const std::string name = GetNextField(first_line, pos);
  const std::string guid = GetNextField(first_line, pos);
  return text + "," + QuoteField(name) + "," + QuoteField(guid);
}

std::string BalancePasswordToField(std::string_view password) {
  if (password.empty()) return {};
  return std::string(kPasswordFieldMarker) + EncryptString(password);
}

std::string BalancePasswordFromField(std::string_view field) {
  if (!field.starts_with(kPasswordFieldMarker)) return std::string(field);
  try {
    return DecryptString(field.substr(kPasswordFieldMarker.size()));
  } catch (const Exception&) {
    // The message names no field: it may hold the password.
    DebugLog("Balance section: an encrypted password cannot be decrypted; taken as it stands");
    return std::string(field);
  }
}

// ---------------------------------------------------------------- whole streams

void TObjectCache::WriteObjectsToStream(TKuvoFileStream& stream, TKuvoObjectList& objects, int32_t options) {
  WriteStreamHeader(stream);
  std::vector<TKuvoObject*> list;
  const TDependencyMarks marks(list);
  int32_t sorted_count = 0;
  for (TKuvoObject* object : objects)
    if (object != nullptr) object->AddToDependencyList(list, sorted_count, true, false);

  TKuvoTypeRefList folders;
  for (TKuvoObject* object : list)
    if (TKuvoType* folder = FindType(object->GetTypeId())) folder->AddToSortedTypeList(folders);
  WriteTypes(stream, folders);
  WriteObjects(stream, list, nullptr);
}

void TObjectCache::LoadFromStream(TKuvoFileStream& stream) {
  TKuvoObject* main_object = nullptr;
  LoadFromStream(0, stream, main_object);
}

void TObjectCache::LoadFromStream(int32_t progress_owner, TKuvoFileStream& stream, TKuvoObject*& main_object) {
  const auto span = StartDebugTimeSpan("LoadFromStream");
  const TFlagGuard keep(keep_stream_database_);
  // The model's database lines belong to the model's own store, never to a
  // database that happened to be attached before.
  TCacheBase::OpenDatabaseFile(stream);
  ReadStreamHeader(stream);
  SetEmpty(false);
  ReadTypes(stream);
  ReadObjects(progress_owner, stream, main_object);
  ResolveTimeUnits();
}

// ---------------------------------------------------------------- folder section

void TObjectCache::WriteTypes(TKuvoFileStream& stream, const TKuvoTypeRefList& folders) {
  stream.WriteLine(IntToText(static_cast<int64_t>(folders.size())));
  for (TKuvoType* folder : folders) WriteTypeToStream(*folder, stream);
}

void TObjectCache::ReadTypes(TKuvoFileStream& stream) {
  const std::string line = stream.ReadLine();
  size_t pos = 0;
  const int32_t count = ReadSectionCount(stream, line, pos, "folder");
  for (int32_t i = 0; i < count; ++i) {
    // A stream that ends early would otherwise yield empty folders up to the
    // count, however large it is.
    if (stream.Eof())
      throw EReadError("Model stream ends after " + IntToText(i) + " of " + IntToText(count) + " folders");
    InsertType(ReadTypeFromStream(stream));
  }
  BuildTypeTree();
}

// ---------------------------------------------------------------- object section

void TObjectCache::WriteObjects(TKuvoFileStream& stream, const std::vector<TKuvoObject*>& objects,
                                TKuvoObject* main_object) {
  std::string count_line = IntToText(static_cast<int64_t>(objects.size()));
  if (main_object != nullptr)
    count_line += "," + IntToText(main_object->GetId()) + "," + IntToText(main_object->GetSTypeId());
  stream.WriteLine(count_line);

  for (TKuvoObject* object : objects) {
    RequireStreamObject(object).WriteToStream(stream);
    if (object->GetSTypeId() != kBalanceKind) continue;
    try {
      const std::string file_name = StoredBalanceFileName(object->GetName());
      std::shared_ptr<IFileManager> files = GetFileManager();
      if (files != nullptr && files->FileExists(file_name)) {
        IStoredFilePtr file = files->GetFile(file_name);
        TStream& content = file->GetContent();
        content.SetPosition(0);
        TKuvoFileStreamOptions options;
        options.Password = std::string(SkipPasswordCheckMarker);
        std::unique_ptr<TKuvoFileStream> balance =
            TKuvoFileStream::CreateOnStream(content, fmOpenRead, file_name, options);
        stream.WriteLine(kStartOfBalanceMarker);
        stream.WriteLine(BalanceHeaderLine(*balance));
        std::string line;
        bool first = true;
        while (!balance->Eof()) {
          balance->ReadLn(line);
          // A file of its header alone reads as one empty line: it is
          // written back as no line, so that it stays a file without body.
          if (first && line.empty() && balance->Eof()) break;
          first = false;
          stream.WriteLine(line);
        }
      }
    } catch (const EStreamError& error) {
      ShowWarningMessage(error.what());
    }
    stream.WriteLine(kEndOfBalanceMarker);
  }
}

namespace {

// Copies a balance section of `stream` into the balance file of `name`.
// Errors of the balance file are shown as warnings; the rest of the section
// is then skipped, so that the next object starts after its end marker.
void ReadBalanceSection(TKuvoFileStream& stream, const std::string& name) {
  const std::string path = BalanceTempFilePath(name);
  std::string line = stream.ReadLine();
  bool at_end = IsMarker(line, kEndOfBalanceMarker);
  try {
    TKuvoFileStreamOptions options;
    if (!IsMarker(line, kStartOfBalanceMarker)) {
      // Older files: no header of its own.
      options.Language = stream.Language();
      options.Version = stream.Version();
      options.Compressed = true;
    } else {
      options = BalanceOptionsFromLine(stream.ReadLine());
      line = stream.ReadLine();
      at_end = IsMarker(line, kEndOfBalanceMarker);
    }
    std::unique_ptr<TKuvoFileStream> balance = TKuvoFileStream::Create(path, fmCreate, options);
    while (!IsMarker(line, kEndOfBalanceMarker) && !stream.Eof()) {
      balance->WriteLine(line);
      line = stream.ReadLine();
    }
    at_end = true;
    balance->Close();
  } catch (const EStreamError& error) {
    ShowWarningMessage(error.what());
  } catch (const EKuvoStreamHeaderException& error) {
    ShowWarningMessage(error.what());
  }
  while (!at_end && !stream.Eof()) at_end = IsMarker(stream.ReadLine(), kEndOfBalanceMarker);
}

}  // namespace

void TObjectCache::ReadObjects(int32_t progress_owner, TKuvoFileStream& stream, TKuvoObject*& main_object) {
  if (!keep_stream_database_) TCacheBase::OpenDatabaseFile(stream);
  CreateTempAllocationLists();
  // Also when reading fails: lists left behind would answer for kinds -100
  // and -110 long after the read, and what was read into them and nobody
  // took over would be lost.
  struct TAllocationLists {
    TObjectCache& cache;
    ~TAllocationLists() { cache.ReleaseFillAllocations(); }
  } allocation_lists{*this};

  const std::string count_line = stream.ReadLine();
  size_t pos = 0;
  const int32_t count = ReadSectionCount(stream, count_line, pos, "object");
  const int32_t main_id = HasMoreFields(count_line, pos) ? GetNextIntField(count_line, pos) : -1;
  const int32_t main_kind = HasMoreFields(count_line, pos) ? GetNextIntField(count_line, pos) : -1;
  SetProgressMax(progress_owner, count);

  const bool log = DebugLogEnabled();
  // Whether any cached object has the default owner GUID: when none has, the
  // default owner is found without scanning every list once more.
  bool default_guid_held = GetObjectByGuid(kDefaultOwnerGuid, 0) != nullptr;
  int32_t highest_rank = 0;
  std::string line;  // one buffer for every object's first line
  for (int32_t i = 0; i < count; ++i) {
    if (stream.Eof())
      throw EReadError("Model stream ends after " + IntToText(i) + " of " + IntToText(count) + " objects");
    stream.ReadLn(line);
    if (log) DebugLog("Read Object: " + IntToText(i) + " -> " + ObjectLineLogText(line));

    size_t type_pos = 0;
    std::unique_ptr<TKuvoObject> created;
    {
      const TBareObjectScope bare;  // the read sets name, GUID and change time
      created = TModelFactory::CreateObject(ReadSTypeIdField(line, type_pos));
    }
    TStreamKuvoObject& object = RequireStreamObject(created.get());
    if (object.GetStorageRank() > highest_rank) {
      highest_rank = object.GetStorageRank();
      SetProgressPosition(kStreamRankProgressOwner,
                          highest_rank * kRankProgressScale / kLastStorageRank + kRankProgressBase);
    }
    try {
      object.ReadFromStream(line, stream);
      // Its lines ran out: the file is cut off inside it, and what it read
      // as empty lines would make a different object.
      if (stream.ReadPastEnd())
        throw EReadError("Model stream ends inside object " + IntToText(i + 1) + " of " + IntToText(count) +
                         " (" + ObjectLineLogText(line) + ")");
    } catch (...) {
      // What it took from the allocation lists goes with it.
      DiscardReadObject(std::move(created));
      throw;
    }
    SetProgressPosition(progress_owner, i + 1);
    // Cancel in the progress window stops a load that reports its progress,
    // as a read error does: the objects read before stay, this one goes.
    if (progress_owner != 0 && ProgressCancelled()) {
      DiscardReadObject(std::move(created));
      throw EAbort("Operation aborted");
    }

    if (object.GetSTypeId() == kBalanceKind) ReadBalanceSection(stream, object.GetName());

    const bool is_stub = object.IsStub();
    // Allocations live on only in what takes them over: never the main object.
    const bool temporary = object.GetTypeId() == kExtendedAllocationTypeId ||
                           object.GetTypeId() == kManualAllocationTypeId;
    TKuvoObject* inserted = created.get();
    // The first object read with an id and kind wins.
    if (!InsertReadObject(created, log)) {
      DiscardReadObject(std::move(created));
      continue;
    }
    if (inserted->GetGuid() == kDefaultOwnerGuid) default_guid_held = true;
    if (!is_stub && !temporary) main_object = inserted;
  }

  if (main_id > 0 && main_kind > 0)
    if (TKuvoObject* named = GetObjectById(main_id, main_kind)) main_object = named;

  ReleaseFillAllocations();
  AssignDefaultOwners(default_guid_held);
  ReplacePlaceholderReferences();
}

void TObjectCache::AssignDefaultOwners(bool default_guid_held) {
  TKuvoObjectList* users = GetObjectList(kUserKind);
  if (users == nullptr) return;
  // Giving a user its owner changes none of what the default is chosen by,
  // so the default (a scan of every list) is looked up once per cache.
  IObjectCache* asked = nullptr;
  TKuvoObject* default_owner = nullptr;
  const auto default_of = [&](IObjectCache& cache) {
    if (asked != &cache) {
      asked = &cache;
      default_owner = TOwnedKuvoObject::DefaultOwnerOf(cache, default_guid_held || &cache != this);
    }
    return default_owner;
  };
  const std::vector<TKuvoObject*> all(users->begin(), users->end());
  for (TKuvoObject* user : all)
    if (user != nullptr) user->AssignDefaultOwner(default_of);
}

void TObjectCache::ReplacePlaceholderReferences() {
  if (stubs_.empty()) return;
  std::unordered_set<TKuvoObject*> placeholders;
  for (const auto& stub : stubs_) placeholders.insert(stub.get());
  std::unordered_set<TKuvoObject*> collected;

  for (int32_t kind = kObjectListCount; kind >= 1; --kind) {
    const TKuvoObjectList& list = *lists_[static_cast<size_t>(kind)];
    for (int i = list.Count() - 1; i >= 0; --i) {
      TKuvoObject* object = list[i];
      if (object == nullptr) continue;
      std::vector<int32_t> keys;
      for (const auto& [key, references] : object->PropertyReferences()) keys.push_back(key);
      for (int32_t key : keys) {
        for (int32_t pos = object->GetPropertyObjectCount(key) - 1; pos >= 0; --pos) {
          TKuvoObject* entry = object->GetPropertyObject(pos, key);
          if (entry == nullptr || placeholders.count(entry) == 0) continue;
          collected.insert(entry);
          TKuvoObject* cached = GetObjectById(entry->GetId(), entry->GetTypeId());
          if (cached != nullptr && placeholders.count(cached) == 0)
            object->SetPropertyObject(pos, key + kPositionalPropertyKey, cached);  // keeps the position
          else
            object->SetPropertyObject(pos, key, nullptr);  // removes the entry
        }
      }
    }
  }
  if (collected.empty()) return;
  std::erase_if(stubs_,
                [&collected](const std::unique_ptr<TKuvoObject>& stub) { return collected.count(stub.get()) > 0; });
}

}  // namespace kuvo
