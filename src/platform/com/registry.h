// Registration records: the stand-in's component registry.
//
// A class record maps a class identifier to the server program that serves
// it; a type-library record keeps the description of a library's interfaces
// and enumerations for clients and tools that read it. Records are JSON files
// named after the identifier:
//
//   <root>/classes/{CLSID}.json     <root>/typelibs/{LIBID}.json
//
// There are two roots: the user's (per-user registration) and the machine's
// (machine-wide). A lookup asks the user's root first, as a user's own
// registration overrides the machine's.
//
// What it promises: a record is written whole or not at all (a temporary file
// renamed over the old one); a failure to write or remove raises
// EComRegistrationError with the operating system's reason. A class record
// that exists but cannot be used (unreadable, no JSON object, no server)
// raises EComRecordDamaged when it is looked up, also where the other scope
// has a good one: the user would not learn otherwise why their own
// registration is passed over. Registering again replaces it. Removing a
// missing record is no error.
//
// Threads: any; the records are files.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "platform/json/json_value.h"

namespace kuvo::com {

// A registration that the operating system refused (no right to write the
// machine's folder, a path that is no folder ...).
class EComRegistrationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class TComScope { User, Machine };

// A class record that exists but cannot be used; `File` is where it is.
class EComRecordDamaged : public std::runtime_error {
 public:
  EComRecordDamaged(std::string file, TComScope scope, const std::string& reason)
      : std::runtime_error("The registration record \"" + file + "\" is damaged: " + reason),
        file_(std::move(file)),
        scope_(scope) {}
  const std::string& File() const noexcept { return file_; }
  TComScope Scope() const noexcept { return scope_; }

 private:
  std::string file_;
  TComScope scope_;
};

struct TComClassRecord {
  std::string ClassId;         // "{XXXXXXXX-...}", upper-case
  std::string Name;            // the class's name
  std::string Server;          // absolute path of the server program
  std::string ThreadingModel;  // "Apartment"
  std::string Instancing;      // "SingleInstance"
  std::string TypeLibrary;     // the library identifier, may be empty
  std::string Version;         // the library version, "1.0"
};

class TComRegistry {
 public:
  TComRegistry(std::string user_root, std::string machine_root)
      : user_root_(std::move(user_root)), machine_root_(std::move(machine_root)) {}

  const std::string& Root(TComScope scope) const { return scope == TComScope::User ? user_root_ : machine_root_; }

  void RegisterClass(const TComClassRecord& record, TComScope scope) const;
  void UnregisterClass(const std::string& class_id, TComScope scope) const;
  void RegisterTypeLibrary(const std::string& library_id, const TJsonValue& description, TComScope scope) const;
  void UnregisterTypeLibrary(const std::string& library_id, TComScope scope) const;

  // The user's record, else the machine's; nullopt when neither exists.
  // A damaged record raises EComRecordDamaged.
  std::optional<TComClassRecord> FindClass(const std::string& class_id) const;
  std::optional<TComClassRecord> FindClass(const std::string& class_id, TComScope scope) const;
  // The description registered for the library; nothing when missing.
  TJsonValue FindTypeLibrary(const std::string& library_id) const;

  std::string ClassFile(const std::string& class_id, TComScope scope) const;
  std::string TypeLibraryFile(const std::string& library_id, TComScope scope) const;

 private:
  std::string user_root_;
  std::string machine_root_;
};

}  // namespace kuvo::com
