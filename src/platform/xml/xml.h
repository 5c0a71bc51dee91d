// XML documents, on pugixml. This is the only place that includes the XML
// library's header; the rest of the system reads and builds XML through
// these classes.
//
// What it promises
//   - `Document::Parse` and `Document::LoadFile` read a whole document or
//     fail with `Error` (the parser's description and the byte offset);
//     nothing is half-read. Text is handed out as UTF-8 whatever the
//     document's encoding was on disk (`LoadFile` follows the byte-order mark
//     and the declaration; `Parse` takes UTF-8 text).
//   - A reference to an unknown entity and a second top-level element are
//     faults like any other (the parser alone would accept both).
//   - Elements nested deeper than `kMaxElementDepth` levels (the document
//     element is level 1) are refused with `Error`: the readers above walk
//     the elements they read recursively, and a document of a few megabytes
//     could otherwise nest deep enough to overflow the stack. Nothing here
//     recurses over the nodes.
//   - Character and entity references are decoded; line ends inside text
//     are normalised to LF as XML requires (a CR written as "&#13;" stays).
//     White space that is the only content of an element is kept (it is the
//     element's value), white space between elements is not.
//   - Element and attribute names are compared exactly; callers that want
//     case-insensitive names iterate the attributes themselves.
//   - `Document::ToText` writes the document with the given indentation and
//     encoding; the exact bytes are pugixml's (LF line ends). Callers whose
//     files must have a fixed byte form write them themselves.
//
// Who owns what
//   - A `Document` owns its nodes. An `Element` is a small handle into its
//     document: valid while the document lives, invalid after it is
//     destroyed or after the element is removed. Texts are returned as
//     copies.
//
// Threads
//   - A document and its elements are used by one thread at a time;
//     different documents may be used on different threads.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kuvo::xml {

// The deepest nesting of elements a document may have; the same bound as
// the nesting of the component stream the XML settings form mirrors.
inline constexpr int kMaxElementDepth = 256;

// A document that cannot be read: the parser's description of the fault
// and the byte offset in the (UTF-8) text where it was found.
class Error : public std::runtime_error {
 public:
  Error(const std::string& message, std::ptrdiff_t offset) : std::runtime_error(message), offset_(offset) {}
  std::ptrdiff_t Offset() const noexcept { return offset_; }

 private:
  std::ptrdiff_t offset_;
};

struct Attribute {
  std::string Name;
  std::string Value;
};

class Element {
 public:
  // A handle to no element.
  Element() = default;

  bool IsNull() const noexcept { return node_ == nullptr; }
  explicit operator bool() const noexcept { return !IsNull(); }

  // The element's name; "" for a null handle.
  std::string Name() const;
  // Every attribute in document order.
  std::vector<Attribute> Attributes() const;
  // The value of the attribute of exactly that name; nullopt when missing.
  std::optional<std::string> FindAttribute(std::string_view name) const;
  // The value of the first text (or CDATA) child; "" when there is none.
  std::string FirstText() const;
  // The child elements in document order (text, comments and processing
  // instructions left out).
  std::vector<Element> Children() const;

  // Building. Each requires a valid handle.
  Element AppendChild(std::string_view name);
  // Sets the attribute, adding it at the end when missing.
  void SetAttribute(std::string_view name, std::string_view value);
  // Appends a text child.
  void AppendText(std::string_view text);
  // Makes `text` the element's only text: its text and CDATA children go,
  // one text child takes their place (none for ""); child elements stay.
  void SetText(std::string_view text);

 private:
  friend class Document;
  explicit Element(void* node) : node_(node) {}
  void* node_ = nullptr;
};

enum class Encoding { Utf8, Utf16LE };

struct SaveOptions {
  // Put in front of each nested line; "" writes everything on one line.
  std::string indent = "  ";
  Encoding encoding = Encoding::Utf8;
  // A byte-order mark in front of the text.
  bool bom = false;
  // The "<?xml version="1.0" ...?>" line.
  bool declaration = true;
};

class Document {
 public:
  // An empty document (no root element).
  Document();
  ~Document();
  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // Reads UTF-8 text (a leading byte-order mark is skipped). Raises Error
  // for text that is no well-formed document or holds no element.
  static Document Parse(std::string_view text);
  // Reads a file in any encoding XML allows. Raises Error, also when the
  // file cannot be opened.
  static Document LoadFile(const std::string& path);

  // The document element; a null handle when there is none.
  Element Root() const;
  // Replaces the whole content by a new document element.
  Element CreateRoot(std::string_view name);

  // The document as bytes in the asked encoding.
  std::string ToText(const SaveOptions& options = {}) const;
  // Writes ToText to the file; raises Error when it cannot be written.
  void SaveFile(const std::string& path, const SaveOptions& options = {}) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kuvo::xml
