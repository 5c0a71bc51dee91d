// The text form of component streams (the class library's readable form of
// the binary stream, component_stream.h), for example
//
//   object Main: TFileContents
//     Version = 6115
//     Caption = 'Report'#228
//     object Kid: TSimpleSetting
//     end
//   end
//
// Integers in decimal ("$" for hexadecimal when read); floats with '.' and
// as many digits as reading back needs (suffix "s" single, "c" currency
// amount, "d" date; "NAN", "INF", "-INF"); strings quoted with '' for a
// quote and #code for every character outside printable ASCII (pieces may
// be joined with "+" across lines); identifiers as they are; sets
// "[a, b]"; binary data "{hex}", 32 bytes a line; lists "( ... )";
// collections "< item ... end ... >" with "item [n]" for an order. Lines
// end in CR LF, two blanks a level; "inherited" and "inline" objects and a
// child position "[n]" after the class name are kept.
#pragma once

#include <string>
#include <string_view>

#include "foundation/component_stream.h"

namespace kuvo {

class TStream;

// Text in the text form that does not parse: "<what> on line <n>".
KUVO_DECLARE_EXCEPTION(EParserError, Exception);

// A name the text form can hold bare: a letter or "_" first, then letters,
// digits, "_" and "." (property paths).
bool IsStreamIdentifier(std::string_view text);

// Every name in the tree (class, component and property names, identifier
// values and set elements) is one the text form can hold, and no text holds
// a NUL character (the XML form cannot), so that a tree read in any form can
// be written in every form and read back. EReadError ("'%s' is not a valid
// component name", "Invalid property path", "Invalid property value")
// otherwise.
void CheckFitsEveryForm(const TStreamObject& root);

std::string StreamObjectToText(const TStreamObject& root);
// EParserError for text that does not parse; nothing is returned then.
TStreamObject TextToStreamObject(std::string_view text);

// The class library's conversions between the two byte forms, each from
// the source's position to its end, written at the target's position.
void ObjectBinaryToText(TStream& source, TStream& target);
void ObjectTextToBinary(TStream& source, TStream& target);

}  // namespace kuvo
