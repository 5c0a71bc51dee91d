// Stored file references in their two forms:
//  - URIs with the schemes "dbfile:" (relative to the database's folder) and
//    "kuvofile:" (relative to the program folder), which the JSON form of
//    model objects carries;
//  - path texts that begin with the macros "<DB-directory>\" and
//    "<Kuvo-directory>\", which the rest of the system shows and resolves.
// The conversions work on texts only. ResolveMacroPath turns a stored
// reference into the file to open and confines it to its folder: stored
// references come from model files and databases, and one that would lead
// out of its folder ("<DB-directory>\..\..\x") is refused.
//
// No state; any thread.
#pragma once

#include <string>
#include <string_view>

#include "foundation/errors.h"

namespace kuvo {

// The macros with their backslash (15 and 17 characters).
inline constexpr std::string_view kDBDirectoryMacro = "<DB-directory>\\";
inline constexpr std::string_view kKuvoDirectoryMacro = "<Kuvo-directory>\\";
// The program-folder macro without its backslash (16 characters).
inline constexpr std::string_view kKuvoDirectoryMacroName = "<Kuvo-directory>";

// A stored path that would lead outside the folder it is relative to, or a
// folder-relative path while that folder is not known.
KUVO_DECLARE_EXCEPTION(EPathOutsideFolder, EInvalidArgumentException);

// A URI to a macro path: "dbfile:" gives "<DB-directory>\" + the URI's local
// path (no leading slash, "/" turned into "\"), "kuvofile:" the same with
// "<Kuvo-directory>\"; a file URI of the local machine its local path (a
// path without drive keeps its leading slash, as native paths do); any other
// text unchanged: other URIs, and plain text that is no URI (a relative path,
// a drive path, a name; a text that begins like a URI but does not parse).
// A "dbfile:", "kuvofile:" or "file:" text that does not parse raises
// EUriParserError. An empty text stays empty.
std::string UriToMacroPath(std::string_view text);

// A macro path (or a plain path) to a URI:
//  1. "<Kuvo-directory>" directly followed by a name gets its backslash;
//  2. "<DB-directory>\" becomes "dbfile:", "<Kuvo-directory>\" "kuvofile:",
//     and the program folder (GetSpecialFolder(sfProgram)) "kuvofile:", each
//     without regard to case;
//  3. a blank result is returned as it is;
//  4. a UNC text ("\\server\share\x.pdf") becomes the file URI
//     "file://///server/share/x.pdf";
//  5. a relative path without scheme gets "dbfile:" in front; a file URI or
//     absolute path becomes a file URI (FilePathToUri); any other URI is
//     normalised (scheme and host in lower case, "\" in the path as "/").
std::string MacroPathToUri(std::string_view text);

// Whether the text starts with two backslashes, one or more characters of
// the code range 'A' to 'z' (which holds "[\]^_`" besides the letters) and a
// backslash: "\\server\..." but not "\\srv01\...".
bool HasUncServerPrefix(std::string_view text);

// The file a stored reference names, as a native path:
//  - "dbfile:" and "kuvofile:" URIs are first turned into macro paths;
//  - "<DB-directory>" and "<Kuvo-directory>" (any case, with or without the
//    backslash) are replaced by `db_directory` and `program_directory`; the
//    rest is normalised ("." and ".." resolved, "\" and "/" both separate)
//    and must stay inside that folder, else EPathOutsideFolder
//      The path "<text>" leads outside its folder
//    An empty folder for a macro the text uses raises EPathOutsideFolder
//      The path "<text>" has no folder to be resolved in
//  - any other text is the caller's own path and is returned unchanged.
std::string ResolveMacroPath(std::string_view text, std::string_view db_directory,
                             std::string_view program_directory);
// The same with the program folder of this program.
std::string ResolveMacroPath(std::string_view text, std::string_view db_directory);

// `relative` inside `folder`: segments split at "\" and "/", "" and "."
// dropped, ".." taking back the segment before it; the result is the native
// folder joined with the remaining segments (the folder itself when none
// remain). A ".." with nothing left to take back raises EPathOutsideFolder
// naming `relative`.
std::string ConfineToFolder(std::string_view folder, std::string_view relative);

}  // namespace kuvo
