#include "platform/xml/xml.h"

#include <pugixml.hpp>

#include <string>
#include <string_view>
#include <utility>

namespace kuvo::xml {

namespace {

pugi::xml_node NodeOf(void* node) { return pugi::xml_node(static_cast<pugi::xml_node_struct*>(node)); }

// Whitespace-only text is kept where it is an element's only content (a
// value of blanks), dropped between elements.
constexpr unsigned int kParseOptions = pugi::parse_default | pugi::parse_ws_pcdata_single;

[[noreturn]] void RaiseParseError(const pugi::xml_parse_result& result, const std::string& what) {
  std::string message = what + ": " + result.description();
  if (result.offset >= 0) message += " (at byte " + std::to_string(result.offset) + ")";
  throw Error(message, result.offset);
}

bool IsKnownReference(std::string_view name) {
  return name.starts_with('#') || name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos";
}

// The first "&" in the raw value that does not start a known reference
// ("&name;" or "&#...;"); npos when there is none.
size_t FindUnknownReference(std::string_view value) {
  for (size_t at = value.find('&'); at != std::string_view::npos; at = value.find('&', at + 1)) {
    const size_t semicolon = value.find(';', at);
    if (semicolon == std::string_view::npos || !IsKnownReference(value.substr(at + 1, semicolon - at - 1))) return at;
  }
  return std::string_view::npos;
}

// The next node of a depth-first walk below `top` (children first, then
// siblings, then the siblings of the ancestors), and its change of depth;
// a null node once the walk is done. Without recursion, whatever the depth.
pugi::xml_node NextInWalk(pugi::xml_node node, pugi::xml_node top, int& depth) {
  if (pugi::xml_node child = node.first_child()) {
    ++depth;
    return child;
  }
  for (; node != top; node = node.parent(), --depth)
    if (pugi::xml_node sibling = node.next_sibling()) return sibling;
  return {};
}

// Whether any element lies deeper than kMaxElementDepth.
bool NestsTooDeep(const pugi::xml_document& doc) {
  int depth = 1;  // of the node the walk stands on; top-level nodes are 1
  for (pugi::xml_node node = doc.first_child(); node; node = NextInWalk(node, doc, depth))
    if (depth > kMaxElementDepth && node.type() == pugi::node_element) return true;
  return false;
}

bool HoldsUnknownReference(const pugi::xml_document& doc) {
  int depth = 1;
  for (pugi::xml_node node = doc.first_child(); node; node = NextInWalk(node, doc, depth)) {
    if (node.type() == pugi::node_pcdata && FindUnknownReference(node.value()) != std::string_view::npos) return true;
    if (node.type() != pugi::node_element) continue;
    for (pugi::xml_attribute attribute = node.first_attribute(); attribute; attribute = attribute.next_attribute())
      if (FindUnknownReference(attribute.value()) != std::string_view::npos) return true;
  }
  return false;
}

// pugixml leaves three faults of a document to its caller: elements nested
// deeper than the readers above can walk, a reference to an unknown entity
// (kept as text) and more than one top-level element. All mean a document
// that is refused. `load_raw` loads the same text again without decoding
// references, so that the raw references can be checked.
// `refused` names the document in the first fault (it is well-formed XML),
// `what` in the others.
template <typename LoadRaw>
void CheckWellFormedRest(const pugi::xml_document& doc, const std::string& refused, const std::string& what,
                         LoadRaw load_raw) {
  if (NestsTooDeep(doc))
    throw Error(refused + ": elements nested deeper than " + std::to_string(kMaxElementDepth) + " levels", -1);
  int top_level = 0;
  for (pugi::xml_node child = doc.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_element) ++top_level;
  if (top_level > 1) throw Error(what + ": more than one top-level element", -1);
  pugi::xml_document raw;
  if (load_raw(raw, kParseOptions & ~pugi::parse_escapes) && HoldsUnknownReference(raw))
    throw Error(what + ": reference to an unknown entity", -1);
}

class StringWriter : public pugi::xml_writer {
 public:
  explicit StringWriter(std::string& out) : out_(out) {}
  void write(const void* data, size_t size) override { out_.append(static_cast<const char*>(data), size); }

 private:
  std::string& out_;
};

}  // namespace

struct Document::Impl {
  pugi::xml_document doc;
};

// ---------------------------------------------------------------- Element

std::string Element::Name() const { return IsNull() ? std::string() : std::string(NodeOf(node_).name()); }

std::vector<Attribute> Element::Attributes() const {
  std::vector<Attribute> out;
  if (IsNull()) return out;
  for (pugi::xml_attribute a : NodeOf(node_).attributes()) out.push_back({a.name(), a.value()});
  return out;
}

std::optional<std::string> Element::FindAttribute(std::string_view name) const {
  if (IsNull()) return std::nullopt;
  for (pugi::xml_attribute a : NodeOf(node_).attributes())
    if (name == a.name()) return std::string(a.value());
  return std::nullopt;
}

std::string Element::FirstText() const {
  if (IsNull()) return {};
  for (pugi::xml_node child : NodeOf(node_).children())
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) return child.value();
  return {};
}

std::vector<Element> Element::Children() const {
  std::vector<Element> out;
  if (IsNull()) return out;
  for (pugi::xml_node child : NodeOf(node_).children())
    if (child.type() == pugi::node_element) out.push_back(Element(child.internal_object()));
  return out;
}

Element Element::AppendChild(std::string_view name) {
  pugi::xml_node child = NodeOf(node_).append_child(pugi::node_element);
  child.set_name(std::string(name).c_str());
  return Element(child.internal_object());
}

void Element::SetAttribute(std::string_view name, std::string_view value) {
  const std::string key(name);
  pugi::xml_node node = NodeOf(node_);
  pugi::xml_attribute a = node.attribute(key.c_str());
  if (!a) a = node.append_attribute(key.c_str());
  a.set_value(std::string(value).c_str());
}

void Element::AppendText(std::string_view text) {
  NodeOf(node_).append_child(pugi::node_pcdata).set_value(std::string(text).c_str());
}

void Element::SetText(std::string_view text) {
  pugi::xml_node node = NodeOf(node_);
  for (pugi::xml_node child = node.first_child(); child;) {
    pugi::xml_node next = child.next_sibling();
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) node.remove_child(child);
    child = next;
  }
  if (!text.empty()) AppendText(text);
}

// ---------------------------------------------------------------- Document

Document::Document() : impl_(std::make_unique<Impl>()) {}
Document::~Document() = default;
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;

Document Document::Parse(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  Document document;
  pugi::xml_parse_result result =
      document.impl_->doc.load_buffer(text.data(), text.size(), kParseOptions, pugi::encoding_utf8);
  if (!result) RaiseParseError(result, "XML text is not well-formed");
  CheckWellFormedRest(document.impl_->doc, "XML text cannot be read", "XML text is not well-formed",
                      [&](pugi::xml_document& raw, unsigned options) {
                        return static_cast<bool>(raw.load_buffer(text.data(), text.size(), options, pugi::encoding_utf8));
                      });
  return document;
}

Document Document::LoadFile(const std::string& path) {
  Document document;
  pugi::xml_parse_result result = document.impl_->doc.load_file(path.c_str(), kParseOptions, pugi::encoding_auto);
  if (!result) RaiseParseError(result, "Cannot read XML file \"" + path + "\"");
  const std::string what = "Cannot read XML file \"" + path + "\"";
  CheckWellFormedRest(document.impl_->doc, what, what,
                      [&](pugi::xml_document& raw, unsigned options) {
                        return static_cast<bool>(raw.load_file(path.c_str(), options, pugi::encoding_auto));
                      });
  return document;
}

Element Document::Root() const {
  pugi::xml_node root = impl_->doc.document_element();
  return root ? Element(root.internal_object()) : Element();
}

Element Document::CreateRoot(std::string_view name) {
  impl_->doc.reset();
  pugi::xml_node root = impl_->doc.append_child(pugi::node_element);
  root.set_name(std::string(name).c_str());
  return Element(root.internal_object());
}

std::string Document::ToText(const SaveOptions& options) const {
  unsigned int flags = options.indent.empty() ? pugi::format_raw : pugi::format_indent;
  if (options.bom) flags |= pugi::format_write_bom;
  if (!options.declaration) flags |= pugi::format_no_declaration;
  const pugi::xml_encoding encoding =
      options.encoding == Encoding::Utf16LE ? pugi::encoding_utf16_le : pugi::encoding_utf8;
  std::string out;
  StringWriter writer(out);
  impl_->doc.save(writer, options.indent.c_str(), flags, encoding);
  return out;
}

void Document::SaveFile(const std::string& path, const SaveOptions& options) const {
  unsigned int flags = options.indent.empty() ? pugi::format_raw : pugi::format_indent;
  if (options.bom) flags |= pugi::format_write_bom;
  if (!options.declaration) flags |= pugi::format_no_declaration;
  const pugi::xml_encoding encoding =
      options.encoding == Encoding::Utf16LE ? pugi::encoding_utf16_le : pugi::encoding_utf8;
  if (!impl_->doc.save_file(path.c_str(), options.indent.c_str(), flags, encoding))
    throw Error("Cannot write XML file \"" + path + "\"", -1);
}

}  // namespace kuvo::xml
