#include "platform/com/registry.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/com/ascii_text.h"

namespace kuvo::com {

namespace {

namespace fs = std::filesystem;

// An identifier becomes a file name only in its braced form; anything else
// (a path separator, "..") is refused.
void CheckId(const std::string& id) {
  bool ok = id.size() == 38 && id.front() == '{' && id.back() == '}';
  for (size_t i = 1; ok && i + 1 < id.size(); ++i) {
    char c = id[i];
    ok = c == '-' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
  }
  if (!ok) throw EComRegistrationError("Invalid identifier \"" + id + "\"");
}

void WriteWhole(const std::string& path, const std::string& text) {
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  if (ec) throw EComRegistrationError("Cannot create the folder of \"" + path + "\": " + ec.message());
  std::string temp = path + ".tmp" + std::to_string(::getpid());
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) throw EComRegistrationError("Cannot write \"" + temp + "\": " + std::strerror(errno));
    out << text;
    out.flush();
    if (!out) {
      out.close();
      fs::remove(temp, ec);
      throw EComRegistrationError("Cannot write \"" + temp + "\"");
    }
  }
  fs::rename(temp, path, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    throw EComRegistrationError("Cannot write \"" + path + "\": " + ec.message());
  }
}

void RemoveFile(const std::string& path) {
  std::error_code ec;
  fs::remove(path, ec);
  if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
    throw EComRegistrationError("Cannot remove \"" + path + "\": " + ec.message());
}

// The JSON object the open file holds; nothing when it holds none.
TJsonValue ParseObject(std::ifstream& in) {
  std::stringstream text;
  text << in.rdbuf();
  TJsonValue v = TJsonValue::Parse(text.str());
  return v && v.IsObject() ? v : TJsonValue();
}

TJsonValue ReadJson(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return ParseObject(in);
}

// A class record: nothing when there is no file (or no folder for it); the
// reason when one exists that cannot be used as a record.
TJsonValue ReadRecord(const std::string& path, std::string& damage) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno != ENOENT && errno != ENOTDIR) damage = std::strerror(errno);
    return {};
  }
  if (S_ISDIR(st.st_mode)) {
    damage = "it is a folder";
    return {};
  }
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    damage = errno != 0 ? std::strerror(errno) : "it cannot be read";
    return {};
  }
  TJsonValue v = ParseObject(in);
  if (!v) damage = "it holds no JSON object";
  return v;
}

std::string Text(const TJsonValue& object, const char* name) {
  TJsonValue v = object.Get(name);
  return v && v.IsString() ? v.AsString() : std::string();
}

}  // namespace

std::string TComRegistry::ClassFile(const std::string& class_id, TComScope scope) const {
  CheckId(class_id);
  return Root(scope) + "/classes/" + AsciiUpperText(class_id) + ".json";
}

std::string TComRegistry::TypeLibraryFile(const std::string& library_id, TComScope scope) const {
  CheckId(library_id);
  return Root(scope) + "/typelibs/" + AsciiUpperText(library_id) + ".json";
}

void TComRegistry::RegisterClass(const TComClassRecord& record, TComScope scope) const {
  if (Root(scope).empty()) throw EComRegistrationError("No registration folder");
  TJsonValue v = TJsonValue::NewObject();
  v.Put("classId", TJsonValue::NewString(AsciiUpperText(record.ClassId)));
  v.Put("name", TJsonValue::NewString(record.Name));
  v.Put("server", TJsonValue::NewString(record.Server));
  v.Put("threadingModel", TJsonValue::NewString(record.ThreadingModel));
  v.Put("instancing", TJsonValue::NewString(record.Instancing));
  v.Put("typeLibrary", TJsonValue::NewString(AsciiUpperText(record.TypeLibrary)));
  v.Put("version", TJsonValue::NewString(record.Version));
  WriteWhole(ClassFile(record.ClassId, scope), v.Dump(2) + "\n");
}

void TComRegistry::UnregisterClass(const std::string& class_id, TComScope scope) const {
  RemoveFile(ClassFile(class_id, scope));
}

void TComRegistry::RegisterTypeLibrary(const std::string& library_id, const TJsonValue& description,
                                       TComScope scope) const {
  if (Root(scope).empty()) throw EComRegistrationError("No registration folder");
  WriteWhole(TypeLibraryFile(library_id, scope), description.Dump(2) + "\n");
}

void TComRegistry::UnregisterTypeLibrary(const std::string& library_id, TComScope scope) const {
  RemoveFile(TypeLibraryFile(library_id, scope));
}

std::optional<TComClassRecord> TComRegistry::FindClass(const std::string& class_id, TComScope scope) const {
  if (Root(scope).empty()) return std::nullopt;
  const std::string file = ClassFile(class_id, scope);
  std::string damage;
  TJsonValue v = ReadRecord(file, damage);
  if (!damage.empty()) throw EComRecordDamaged(file, scope, damage);
  if (!v) return std::nullopt;
  TComClassRecord r;
  r.ClassId = Text(v, "classId");
  r.Name = Text(v, "name");
  r.Server = Text(v, "server");
  r.ThreadingModel = Text(v, "threadingModel");
  r.Instancing = Text(v, "instancing");
  r.TypeLibrary = Text(v, "typeLibrary");
  r.Version = Text(v, "version");
  if (r.Server.empty()) throw EComRecordDamaged(file, scope, "it names no server");
  return r;
}

std::optional<TComClassRecord> TComRegistry::FindClass(const std::string& class_id) const {
  if (auto r = FindClass(class_id, TComScope::User)) return r;
  return FindClass(class_id, TComScope::Machine);
}

TJsonValue TComRegistry::FindTypeLibrary(const std::string& library_id) const {
  TJsonValue v = ReadJson(TypeLibraryFile(library_id, TComScope::User));
  return v ? v : ReadJson(TypeLibraryFile(library_id, TComScope::Machine));
}

}  // namespace kuvo::com
