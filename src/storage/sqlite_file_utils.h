// Routines on SQLite database files that no store has open: the store key,
// creating an empty encrypted database, encrypting, decrypting and re-keying
// a file in place, telling a plain SQLite file from an encrypted (or foreign)
// one, listing the database files of a folder; and, on an open connection,
// compressing a database and checking its integrity.
//
// The store key is the key of every database file of the installation. It is
// a setting whose default is the system's built-in key, so every database an
// installation ever wrote stays readable; a program that configures another
// key sets it once at start-up with SetStoreKey. The key is never logged,
// never written into a message and never stored by this code.
//
// Key changes work in place and are all-or-nothing: the content is written
// to a temporary file beside the original, checked, and renamed over it, so
// a failure (wrong key, not a database, disk full) leaves the original file
// untouched. No connection may have the file open meanwhile.
//
// Engine failures raise EDatabaseError (connection.h). All routines may be
// called from any thread, each on files no other thread works on.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kuvo {

class TDbConnection;

// The extension of database files.
inline constexpr const char* kKuvoDBExtension = ".KuvoDB";

// The store key: the configured one, or the built-in default.
std::string GetStoreKey();
// Configures the store key for the process; the empty text restores the
// built-in default. Set it before any store opens a file.
void SetStoreKey(std::string_view key);

// Makes a new, empty database file at `path` (its folder is created),
// encrypted with the store key from its first page on.
void CreateEmptySqliteDatabase(const std::string& path);
// Removes the encryption of a file encrypted with `key`; does nothing when no
// file exists at `path`.
void DecryptDatabaseFile(const std::string& path, std::string_view key);
// Encrypts a plain file with `key`; does nothing when no file exists at `path`.
void EncryptDatabaseFile(const std::string& path, std::string_view key);
// Changes the key of a file encrypted with `old_key` to `new_key` (an empty
// key stands for a plain file); does nothing when no file exists at `path`.
void ReKeyDatabaseFile(const std::string& path, std::string_view old_key, std::string_view new_key);

// The "*.KuvoDB" files of the folder, not of its sub-folders, as full paths
// in the order of their names.
std::vector<std::string> ListKuvoDBFiles(const std::string& folder);

// True when the file starts with the 16 bytes "SQLite format 3" and NUL, the
// header of a plain SQLite database. False for encrypted files (they start
// with random bytes), files that are no database, files shorter than 16 bytes
// and files locked by another process. A file that cannot be opened raises
// EFOpenError.
bool IsPlainSqliteFile(const std::string& path);
bool IsEncryptedOrForeignFile(const std::string& path);

// The SQLite engine is part of the program (always true); and it can encrypt
// database files.
bool IsSqliteDriverLoaded();
bool IsSqliteEncryptionAvailable();

// Runs the clean-up script "DELETE_ORPHANED_DOKU" (a named text resource of
// ";"-separated statements) in one transaction, then compacts the file with
// VACUUM. Raises EInvalidOperation "Database must be connected in order to
// compress" or "Database may not be in a transaction in order to compress";
// a failing statement rolls the whole clean-up back and VACUUM does not run.
void CompressDatabase(TDbConnection& connection);

// Adds the lines of "PRAGMA integrity_check" to `lines` (not cleared first);
// true when `lines` then holds the one line "ok" (any case). Raises
// EInvalidOperation "Database must be connected in order to check integrity".
bool CheckDatabaseIntegrity(TDbConnection& connection, std::vector<std::string>& lines);

}  // namespace kuvo
