// What every module uses (module Vx.Utils): small value helpers, a variant,
// argument checks with fixed messages, raising helpers, the version number
// type, byte-stream helpers and the loading of named text resources.
// GUID helpers are in guid.h, the exception classes in errors.h, the debug
// log in debug_log.h.
//
// Interfaces without reference counting: model classes implement their
// interfaces as plain abstract C++ classes; an interface pointer never owns
// the object (the owner frees it), so no separate base class is needed.
//
// Copying settings components (CloneComponent, CopyComponentByStream) belongs
// to the component serialisation and lives with it.
#pragma once

#include <concepts>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "foundation/errors.h"
#include "foundation/guid.h"
#include "foundation/number_text.h"

namespace kuvo {

class TStream;

// ---- Value helpers ----

inline std::string IfThenStr(bool condition, std::string_view a, std::string_view b = {}) {
  return std::string(condition ? a : b);
}
inline int64_t IfThenInt(bool condition, int64_t a, int64_t b = 0) { return condition ? a : b; }
// Min <= Value <= Max.
template <class T>
bool IsInRange(T value, std::type_identity_t<T> min, std::type_identity_t<T> max) {
  return min <= value && value <= max;
}
// Not A, or B.
inline bool Implies(bool a, bool b) { return !a || b; }
// Every bit of Mask is set in Value.
template <std::integral T>
bool HasAllFlags(T value, std::type_identity_t<T> mask) {
  return (value & mask) == mask;
}
template <std::integral T>
T AndFlags(T a, std::type_identity_t<T> b) {
  return a & b;
}
template <std::integral T>
T OrFlags(T a, std::type_identity_t<T> b) {
  return a | b;
}

struct TGeneric {
  template <class T>
  static T IfThen(bool condition, T if_true, T if_false) {
    return condition ? std::move(if_true) : std::move(if_false);
  }
};

// ---- Variants ----

// The Null value of a variant (a database NULL), as distinct from empty.
struct TVarNull {
  friend bool operator==(TVarNull, TVarNull) { return true; }
};
// Empty (std::monostate), Null, an integer, a float, a Boolean or a text.
using TVariant = std::variant<std::monostate, TVarNull, int64_t, double, bool, std::string>;

bool VarIsEmptyOrNull(const TVariant& v);
// The integer of an integer or Boolean variant (true reads as 1); Default for
// empty, Null, floats, texts and integers outside the 32-bit range.
int32_t VarToIntDef(const TVariant& v, int32_t def);
// Empty or Null: Default; Boolean: "True" or "False"; a float in the general
// number form; otherwise the value's text.
std::string VarToDisplayStr(const TVariant& v, std::string_view def = {});

// ---- Argument checks ----
// Each raises EArgumentException (or EArgumentOutOfRangeException for the
// range checks). Name is the argument's name and may be empty.

// "%s (%s)" of Name and ValueText; ValueText alone when Name is empty.
std::string FormatArgName(std::string_view name, std::string_view value_text);

// "Argument %s may not be nil" with FormatArgName (Name, "nil").
void CheckArgNotNil(const void* pointer, std::string_view name);
inline void CheckObjArgNotNil(const void* object, std::string_view name) { CheckArgNotNil(object, name); }
inline void CheckIntfArgNotNil(const void* intf, std::string_view name) { CheckArgNotNil(intf, name); }
// "Argument %s may not be empty" with FormatArgName (Name, "<empty>").
void CheckArgNotEmpty(std::string_view text, std::string_view name);
// "Argument %s may not be empty" with FormatArgName (Name, "<null-guid>").
void CheckGuidArgNotNull(const TGUID& g, std::string_view name);

namespace detail {
template <class T>
concept Arithmetic = std::is_arithmetic_v<T>;

template <class T>
std::string ArgValueText(T value) {
  if constexpr (std::is_floating_point_v<T>) {
    return FloatToText(static_cast<double>(value));
  } else if constexpr (std::is_unsigned_v<T>) {
    if (static_cast<uint64_t>(value) > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
      return std::to_string(static_cast<uint64_t>(value));
    return IntToText(static_cast<int64_t>(value));
  } else {
    return IntToText(static_cast<int64_t>(value));
  }
}
[[noreturn]] void RaiseArgNotGreater(std::string_view name, const std::string& value,
                                     const std::string& bound);
[[noreturn]] void RaiseArgOutOfRange(std::string_view name, const std::string& value, const std::string& min,
                                     const std::string& max);
}  // namespace detail

// Raises when Value <= Bound: "Argument %s must be greater than %s" with
// FormatArgName (Name, Value) and Bound.
template <detail::Arithmetic T>
void CheckArgGreaterThan(T value, std::type_identity_t<T> bound, std::string_view name) {
  if (!(value > bound))
    detail::RaiseArgNotGreater(name, detail::ArgValueText(value), detail::ArgValueText(bound));
}
// Raises unless Min <= Value <= Max: "Argument %s must be in the range of %s
// up to %s" with FormatArgName (Name, Value), Min and Max.
template <detail::Arithmetic T>
void CheckArgRange(T value, std::type_identity_t<T> min, std::type_identity_t<T> max, std::string_view name) {
  if (!(min <= value && value <= max))
    detail::RaiseArgOutOfRange(name, detail::ArgValueText(value), detail::ArgValueText(min),
                               detail::ArgValueText(max));
}

// ---- Raising helpers ----

// EInvalidOperation "Invalid Operation in this context. (%s)".
[[noreturn]] void RaiseInvalidOperation(std::string_view detail);
// ENotImplemented "Method is not Implemented".
[[noreturn]] void RaiseNotImplemented();
// Operating-system errors (OSErrorMessage, RaiseOSError, RaiseLastOSError)
// live in errors.h beside EOSError.

// ---- Version numbers ----

// Major.Minor.Release.Build, read from texts such as "6.115.2.0", "6.115-2" or "2016".
class TVersion {
 public:
  TVersion() = default;
  // The text is trimmed; parts are cut off its front, each ending before the
  // next '.', or when no '.' is left before the next '-', or at the end. The
  // first four become Major, Minor, Release and Build (a missing or
  // non-numeric part gives 0); further parts are ignored.
  explicit TVersion(std::string_view text);
  TVersion(int32_t major, int32_t minor, int32_t release, int32_t build)
      : major_(major), minor_(minor), release_(release), build_(build) {}

  // As stored; a negative part reads as 0.
  int32_t Major() const { return major_ < 0 ? 0 : major_; }
  int32_t Minor() const { return minor_ < 0 ? 0 : minor_; }
  int32_t Release() const { return release_ < 0 ? 0 : release_; }
  int32_t Build() const { return build_ < 0 ? 0 : build_; }

  // -1, 0 or 1, comparing Major, then Minor, Release and Build.
  int Compare(const TVersion& other) const;
  bool IsAtLeastVersion(const TVersion& other) const { return Compare(other) >= 0; }
  bool IsAtLeast(std::string_view text) const { return IsAtLeastVersion(TVersion(text)); }
  // The four parts joined by ".".
  std::string ToString() const;

 private:
  int32_t major_ = 0;
  int32_t minor_ = 0;
  int32_t release_ = 0;
  int32_t build_ = 0;
};

// ---- Debug text of objects ----

// An object that can describe itself for the debug log.
class IDebugable {
 public:
  virtual ~IDebugable() = default;
  virtual std::string ToString() const = 0;
};

// ---- Stream helpers ----
// Paths may be native or Windows-style texts (file_utils.h's ToNativePath).
// Texts in 8-bit form: Linux has no ANSI code page; the system's 8-bit text
// encoding is UTF-8.

// The whole stream from position 0 as text: UTF-8 when the bytes are valid
// UTF-8, else ISO 8859-1.
std::string ReadStreamAsText(TStream& stream);
// The text's bytes written at the stream's position, without length or terminator.
void WriteStringAsAnsi(TStream& stream, std::string_view text);
// The whole file copied to the stream at its position (EFOpenError when it
// cannot be opened).
void AppendFileToStream(TStream& stream, const std::string& path);
// Creates the file's folder, then creates or replaces the file with the whole
// stream from position 0. The file is written beside its target and renamed
// over it, so a failure never leaves a half-written file. With `owner_only`
// the file is readable and writable by its owner alone (mode 0600), from the
// moment it exists.
void SaveStreamToFile(TStream& stream, const std::string& path, bool owner_only = false);

// ---- Named text resources ----
// Named raw-data texts the program ships (the database layer's maintenance
// scripts among them): texts compiled in by the module that owns them
// (RegisterResourceText), else one file per resource in the resource folder:
// "resources" beside the program unless set otherwise. A file in the folder
// wins over a compiled-in text of the same name, so a site can replace one.

// Registers a compiled-in resource; a second registration of a name replaces
// the first. Thread-safe.
void RegisterResourceText(std::string_view name, std::string_view text);

// Empty restores the default folder. Set at start-up or in tests.
void SetResourceFolder(const std::string& folder);
std::string ResourceFolder();
// The resource `name` of `folder` as by ReadStreamAsText; a resource name
// matches a file name ignoring case. Raises EOSError (ENOENT, detail
// "Resource: " + name) when there is no such resource.
std::string ReadRCDataText(const std::string& folder, std::string_view name);
// The file of `name` in the resource folder, else the compiled-in text, else
// EOSError (ENOENT, "Resource: " + name).
std::string LoadResDllText(std::string_view name);

}  // namespace kuvo
