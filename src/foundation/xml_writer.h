// The XML form of component streams: the form in which every
// "settings.config" and the zip manifest "contents.xml" are stored.
//
// Written byte for byte by our own writer (other programs read these files):
//   <?xml version="1.0" encoding="utf-8"?>
//   <object type="TOptionsContainer" name="UserStore" >
//     <object type="TSimpleSetting" name="LastPath" >
//       <Value type="string">C:\data</Value>
//     </object>
//   </object>
// - UTF-8; a byte-order mark in front only when a class name, component
//   name, property name or identifier holds a character outside ASCII.
// - Lines end in CR LF; two blanks per level. An object's head line is
//   "<" kind (object, inherited, inline) with the attributes type, name
//   (when named; a child object always, name="" when unnamed, so that it
//   reads back unnamed) and child (when the stream gives a child position), each
//   after one blank, then " >"; then its properties, its children and the
//   closing line "</kind>".
// - A property is one element named after it with the attribute type (the
//   kind's XML name, component_stream.h) and the value as text:
//   identifiers as they are ("Null", "True", "False", "nil"); integers and
//   currency (the amount times 10000) in decimal; extended and double
//   fixed with 18 decimals and 16 significant digits ("0.100000000000000000";
//   17 where 16 would not read back the same double, the general form
//   "1E-20" where 18 decimals cannot hold the value, and exponent form past
//   16 digits before the point); single in the general form; dates as
//   local ISO 8601 with milliseconds and the UTC offset (or "Z"); sets as
//   "[a, b]"; binary as upper-case hex, 32 bytes a line on lines of their
//   own (one level deeper) from 32 bytes on; lists and collections as
//   "item" elements, one level deeper, each on a new line.
// - Texts: printable ASCII (32..127) stands as itself except '"' ("&#34;"),
//   '&' ("&amp;"), '<' ("&lt;") and '>' ("&gt;"); every other character is
//   one reference of its whole code point ("&#228;", "&#128512;"), so that
//   characters beyond the Basic Multilingual Plane read back.
//
// Reading (through platform/xml) is tolerant: kind names and attribute
// names in any case; a missing or unknown type reads as an identifier; a
// missing name gives the class name (an empty one stays empty); the child position comes from
// "order" or "child"; only the first text of an element is its value;
// unparsable numbers read as 0; white space in binary data is skipped; a
// character split into two references of its UTF-16 halves is joined.
// Text that is no well-formed XML raises EDOMParseError and gives nothing.
#pragma once

#include <string>
#include <string_view>

#include "foundation/component_stream.h"

namespace kuvo {

class TStream;

// XML text that is not well-formed, with the parser's description.
KUVO_DECLARE_EXCEPTION(EDOMParseError, EReadError);

// The whole file's bytes, byte-order mark included when needed.
std::string StreamObjectToXml(const TStreamObject& root);
// UTF-8 text (a leading byte-order mark is skipped).
TStreamObject XmlToStreamObject(std::string_view text);

// The binary component stream from the source's position, as XML at the
// target's position. EReadError as ReadBinaryComponentStream.
void ConvertBinaryToXml(TStream& source, TStream& target);
// The XML text from the source's position (decoded by its byte-order mark,
// else UTF-8, else ISO 8859-1), as a binary component stream at the target's
// position. EDOMParseError for text that is not well-formed.
void ConvertXmlToBinary(TStream& source, TStream& target);

// The text of an extended or double value as the XML form writes it.
std::string XmlFloatText(double value);

}  // namespace kuvo
