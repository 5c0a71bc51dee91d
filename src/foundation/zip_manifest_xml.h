// The XML form of the zip container's manifest ("contents.xml").
//
// The manifest is a settings component written in the XML form of the
// component serialisation: the declaration line, the root object
// ‘<object type="TFileContents" >’ and one element per property with its
// value kind in the attribute `type` (integers as "shortint", "smallint" or
// "longint" by their size, ASCII strings as "string" or "longstring", other
// strings as "utf8string"), every line ending in CR LF, two blanks of
// indentation per level. Characters outside printable ASCII, and '"', '&',
// '<', '>', are written as character references.
//
// These two functions do exactly that for TFileContents alone; reading goes
// through the XML document stand-in (platform/xml). They stand
// apart from the container so that they can be replaced by the general
// component serialisation (TSerializer with the XML format) without touching
// the container.
#pragma once

#include <string>
#include <string_view>

namespace kuvo {

class TFileContents;

std::string FileContentsToXml(const TFileContents& contents);

// Reads the XML form into `contents` (see TFileContents::LoadFromXml for the
// rules). Raises EReadError for text that is not well-formed XML, without
// changing `contents`.
void FileContentsFromXml(std::string_view xml, TFileContents& contents);

}  // namespace kuvo
