// The version information of the running program and of executable files
// (module Vx.FileVersion), and the lookup of a class by its name.
//
// Linux executables carry no version resource. The program's version
// information is a record compiled into it (company "quorvane", product "Kuvo
// Stoneframe engine", version numbers), which the executable may replace at
// start-up and tests may swap; other files have no version information and
// give empty strings. Platform and build time come from the file's header
// (ELF or PE).
#pragma once

#include <any>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

#include "foundation/date_time.h"

namespace kuvo {

// The processor platform of an executable.
enum class TPeFilePlatform { Unknown, Win32, Win64 };
// "Unknown", "Win32" or "Win64".
std::string PlatformName(TPeFilePlatform platform);

// What a version resource holds: the fixed version numbers (four 16-bit parts
// each) and named strings ("CompanyName", "FileVersion" ...; names are
// matched without regard to case).
struct TVersionResource {
  std::array<uint16_t, 4> FixedFileVersion{};
  std::array<uint16_t, 4> FixedProductVersion{};
  std::vector<std::pair<std::string, std::string>> Strings;
};

// The record compiled into this program.
TVersionResource DefaultProgramVersionResource();
// Replaces the running program's record (at start-up, or in tests); the
// program's information object is built anew on its next request.
void SetProgramVersionResource(const TVersionResource& resource);
TVersionResource ProgramVersionResource();

// Swaps the program's record for the lifetime of the guard (tests).
class TScopedProgramVersion {
 public:
  explicit TScopedProgramVersion(const TVersionResource& resource);
  ~TScopedProgramVersion();
  TScopedProgramVersion(const TScopedProgramVersion&) = delete;
  TScopedProgramVersion& operator=(const TScopedProgramVersion&) = delete;

 private:
  TVersionResource previous_;
};

// The version information of one file, read once at construction.
// Construction raises EOSError ("Module: " + file name) when the file cannot
// be read as an executable (missing, unreadable, neither ELF nor PE).
class TModuleInformation {
 public:
  // The running program's file gets the program's record; any other file
  // has no version information.
  explicit TModuleInformation(std::string file_name);
  // The file described by the given resource (nullptr: none).
  TModuleInformation(std::string file_name, const TVersionResource* resource);

  // The named string of the version information; Default when there is no
  // version information or no such string.
  std::string GetValue(std::string_view name, std::string_view def = {}) const;
  // From the file's header: x86 gives Win32, x86-64 Win64, any other machine
  // Unknown. For the running program, the platform it was built for.
  TPeFilePlatform GetPlatform() const;
  // The build time stamp of a PE file (seconds since 1970 as a date-time, no
  // time-zone conversion); ELF files have none, their modification time (UTC)
  // stands in for it.
  TDateTime GetCompilationDate() const;
  // Fourteen lines "Filename= ..." to "Comments= ..." joined by CR LF.
  std::string ToString() const;

  const std::string& Filename() const { return filename_; }
  const std::string& PeFileVersion() const { return pe_file_version_; }
  const std::string& PeProductVersion() const { return pe_product_version_; }
  const std::string& PePlatform() const { return pe_platform_; }
  const std::string& CompanyName() const { return company_name_; }
  const std::string& FileDescription() const { return file_description_; }
  // "FileVersion" with every ", " replaced by ".".
  const std::string& FileVersion() const { return file_version_; }
  const std::string& InternalName() const { return internal_name_; }
  const std::string& LegalCopyright() const { return legal_copyright_; }
  const std::string& LegalTrademarks() const { return legal_trademarks_; }
  const std::string& OriginalFileName() const { return original_file_name_; }
  const std::string& ProductName() const { return product_name_; }
  const std::string& ProductVersion() const { return product_version_; }
  const std::string& Comments() const { return comments_; }

 private:
  friend const TModuleInformation& GetModuleInformation();
  struct TRunningProgram {};
  // The running program: its platform is the one it was built for.
  TModuleInformation(TRunningProgram, std::string file_name, const TVersionResource& resource);
  void Load();

  std::string filename_;
  bool running_program_ = false;
  bool has_resource_ = false;
  TVersionResource resource_;
  std::string pe_file_version_, pe_product_version_, pe_platform_ = "unknown";
  std::string company_name_, file_description_, file_version_, internal_name_, legal_copyright_,
      legal_trademarks_, original_file_name_, product_name_, product_version_, comments_;
};

// The running program's information, created on first call and kept; the
// reference stays valid until the program's record is replaced.
const TModuleInformation& GetModuleInformation();
// The Filename of the program's information object when it exists, else the
// full path of the running program.
std::string GetModuleFileNameStr();
std::string GetCompanyName();
std::string GetProductName();
// "%s (%s)" of ProductName and FileVersion.
std::string GetProductNameAndVersion();

// ---- Class lookup ----
// Classes that can be created by name (streamed components, model classes)
// register with their qualified name: module name, ".", class name.
// Register at start-up; lookups may come from any thread.

template <class Base>
using TClassFactory = std::function<std::unique_ptr<Base>()>;

class TClassInfo {
 public:
  TClassInfo(std::string qualified_name, std::any factory, std::type_index base);
  const std::string& QualifiedName() const { return qualified_name_; }
  // The part after the last '.'.
  const std::string& ClassName() const { return class_name_; }
  // The base type the factory creates (the Base of RegisterClass).
  std::type_index BaseType() const { return base_; }
  // A new instance owned by the caller; nullptr when the class was
  // registered for another base type.
  template <class Base>
  std::unique_ptr<Base> Create() const {
    const auto* f = std::any_cast<TClassFactory<Base>>(&factory_);
    return f ? (*f)() : nullptr;
  }

 private:
  std::string qualified_name_;
  std::string class_name_;
  std::any factory_;
  std::type_index base_;
};

// Raises EInvalidOperation "A class named %s already exists" for a qualified
// name already registered.
void RegisterClassInfo(std::string qualified_name, std::any factory, std::type_index base);
template <class Base>
void RegisterClass(std::string qualified_name, TClassFactory<Base> factory) {
  RegisterClassInfo(std::move(qualified_name), std::any(std::move(factory)), std::type_index(typeid(Base)));
}
template <class T, class Base = T>
void RegisterClass(std::string qualified_name) {
  RegisterClass<Base>(std::move(qualified_name), TClassFactory<Base>([] { return std::make_unique<T>(); }));
}
void UnregisterClass(std::string_view qualified_name);

// The class registered under exactly that qualified name; otherwise the
// first registered (in registration order) whose class name equals Name
// without regard to case; otherwise nullptr. The pointer stays valid until
// the class is unregistered.
const TClassInfo* FindClassByName(std::string_view name);

}  // namespace kuvo
