// What the object cache itself writes into and reads from a model text
// stream (TKuvoFileStream, kind "ZRM"), and the balance files that travel
// inside it. The cache's own operations (TObjectCache::WriteTypes,
// ReadTypes, WriteObjects, ReadObjects, ReplacePlaceholderReferences,
// LoadFromStream, WriteObjectsToStream) are declared in object_cache.h and
// defined in cache_stream.cpp; this header holds the markers and the helpers
// around them.
//
// Layout after the stream's own header line, in file order:
//   database lines   the service-pack number, the database language
//                    (TCacheBase::WriteStreamHeader / ReadStreamHeader)
//   folder section   a count line, then two lines per folder
//                    (WriteTypeToStream / ReadTypeFromStream, folder.h)
//   object section   a count line ("count" or "count,main id,main kind"),
//                    then per object its own lines (TStreamKuvoObject); after
//                    every balance (kind 1) a balance section:
//                      "###START_OF_BALANCE###"
//                      language, password, version, compressed, content
//                      type, comment, licence name (the balance file's header)
//                      the balance file's lines, verbatim
//                      "###END_OF_BALANCE###"
//                    A balance whose file is missing has only the end marker;
//                    a section without start marker (older files) is read
//                    with the model stream's language and version.
//
// Balance files read from a stream are written into the balance file folder
// (GetBalanceFileFolder) under the balance's name made safe for a file name
// (BalanceTempFilePath); they stay there when the cache is cleared.
//
// Threads: the main thread (or the thread that owns the cache); the folder
// setting may be read and set from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kuvo {

inline constexpr std::string_view kStartOfBalanceMarker = "###START_OF_BALANCE###";
inline constexpr std::string_view kEndOfBalanceMarker = "###END_OF_BALANCE###";
// The extension of balance files, without dot.
inline constexpr std::string_view kBalanceFileExtension = "zrc";
// The progress owner that follows the object kinds while a stream is read.
inline constexpr int32_t kStreamRankProgressOwner = 1;

// The folder into which balance files read from a model stream are written:
// by default the program's temporary data folder (GetSpecialFolder(4)),
// created private to the user and checked by the temporary-file manager
// (ETempFolderNotSafe, EOSError when that fails). SetBalanceFileFolder
// replaces it (tests, callers with a folder of their own); the empty text
// restores the default. The folder is created when missing.
std::string GetBalanceFileFolder();
void SetBalanceFileFolder(std::string_view folder);

// The file name a balance's name is stored under in the balance file folder:
// every character that may not stand in a file name (separators "/" and
// "\", ":", control characters, wildcards) becomes "_", so that the name
// can never leave the folder; an empty name becomes "_". Then ".zrc".
std::string BalanceTempFileName(std::string_view balance_name);
// The name part of that: the balance's name with every such character "_"
// (an empty name "_").
std::string BalanceFileBaseName(std::string_view balance_name);
// The name of a stored balance's file in the database: BalanceFileBaseName
// with ".zrc" added unless it ends in it (any letter case).
std::string StoredBalanceFileName(std::string_view balance_name);
// GetBalanceFileFolder combined with BalanceTempFileName.
std::string BalanceTempFilePath(std::string_view balance_name);

// The part of an object's first stream line that may go into the debug log:
// type id, id, name and GUID (the leading fields every object writes); for
// users (kind 7) only type id and id. Nothing else of a line is logged, since
// object lines may carry passwords.
std::string ObjectLineLogText(std::string_view first_line);

// The password field of a balance section header: a password is written
// encrypted behind a marker (never in the clear); reading takes a field
// without the marker (files of older programs) as the password itself.
std::string BalancePasswordToField(std::string_view password);
std::string BalancePasswordFromField(std::string_view field);

}  // namespace kuvo
