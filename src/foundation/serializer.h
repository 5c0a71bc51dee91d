// Component serialisation (module Vx.IO.Streaming): writes a component with
// its published properties and the children it streams (component.h) to a
// file, a stream or a text, and reads it back into an existing component,
// in the binary, text or XML form of the component stream
// (component_stream.h, xml_writer.h).
//
// Reading works as an "inherited" reader: a streamed child is looked up by
// name among the components of its owner (the parent's GetChildOwner, else
// the root) and updated when it is there; otherwise it is created by its
// class name (class registry) and given the name. A child of a class this
// program does not know is kept as read (`TUnregisteredComponent`) and
// written back unchanged. A property the class does not have, or a value
// that does not fit it, is skipped and reading goes on. The root keeps its
// own name. A damaged stream or text raises before anything is read into
// the component.
//
// Writing a file goes to a temporary file beside it that replaces the file
// only when complete, so a failure never leaves a half-written file.
//
// No state: every call uses its own streams. The component tree is used by
// one thread at a time.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/component.h"

namespace kuvo {

class TStream;

enum class TStreamingFormat : uint8_t {
  // Writing: XML. Reading: detected from the data (DetectFormat).
  Default = 0,
  BinaryDFM = 1,
  TextDFM = 2,
  XML = 3,
};

// "TStreamingFormat." and the value's name ("TStreamingFormat.Default"); a
// value outside the enumeration gives its number after the point.
std::string EnumToQualifiedName(TStreamingFormat format);

class TSerializer {
 public:
  // Creates the file's folder and writes the file. EFCreateError or EOSError
  // when it cannot be written; the old file is then unchanged. With
  // `owner_only` the file gets mode 0600 (SaveStreamToFile).
  static void SaveToFile(const TComponent& component, const std::string& file_name,
                         TStreamingFormat format = TStreamingFormat::Default, bool owner_only = false);
  // Writes at the stream's position. EInvalidOperation "Invalid Target
  // Buffer Format: <qualified name>" for a value outside the enumeration.
  static void SaveToStream(const TComponent& component, TStream& stream,
                           TStreamingFormat format = TStreamingFormat::Default);
  // The bytes of SaveToStream as text (UTF-8; the binary form is not text).
  static std::string ToString(const TComponent& component, TStreamingFormat format = TStreamingFormat::Default);

  // Reads the file into `component` when it exists and is not empty; a
  // missing or empty file changes nothing and raises nothing.
  static TComponent& LoadFromFile(const std::string& file_name, TComponent& component,
                                  TStreamingFormat format = TStreamingFormat::Default);
  // Reads from the stream's position. EInvalidOperation "Invalid Buffer
  // Format: <qualified name>" when `Default` cannot detect the form (a
  // byte-order mark in front of XML: callers that read XML say so) or for a
  // value outside the enumeration; EReadError, EParserError or
  // EDOMParseError for damaged data.
  static TComponent& LoadFromStream(TStream& stream, TComponent& component,
                                    TStreamingFormat format = TStreamingFormat::Default);

  // Looks at up to four bytes from the stream's position (restored
  // afterwards): "TPF0", a first byte 255 or four zero bytes (or nothing)
  // give BinaryDFM; else the first byte that is not white space decides:
  // 'o', 'O', 'i', 'I' TextDFM, '<' XML, anything else Default; four bytes
  // of white space give Default.
  static TStreamingFormat DetectFormat(TStream& stream);

  // The binary form, without and with the reading rules above.
  static void WriteComponent(TStream& stream, const TComponent& root);
  static TComponent& ReadComponent(TStream& stream, TComponent& root);

  // The same on the in-memory tree.
  static TStreamObject ComponentToStreamObject(const TComponent& root);
  static void ReadStreamObject(const TStreamObject& object, TComponent& root);
};

}  // namespace kuvo
