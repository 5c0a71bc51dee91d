// Logging in to a database: the login record (TKuvoAuthentication, declared
// with the application controller) is checked against the users' table
// xBenutzer of a store and, when the name and password match a user who may
// log in, filled with that user's id, GUID, rights and group.
//
// Who may log in: a user whose row is not that of a reference user (a
// contact, xBefugnis 4, or a stored number that normalises to 4). The
// password typed must equal the stored one exactly (letter case matters);
// the stored one is the column as it stands in a database below version
// 6108 and its decryption from 6108 on. The comparison takes the same time
// wherever the texts differ.
//
// Failures are reported to the user with the system's messages (title
// "Error"), unless the caller asks for silence:
//   "Login failed: "%s" database does not exist!" (the store's short name)
//   "Login failed: Unknown user!"
//   "Login failed: Password incorrect!"
// and the login answers false. No message, log line or exception text holds
// a password. A stored password that cannot be decrypted raises the text
// encryption's error; errors of the store pass on; the store's connection
// level and datasets are released in every case.
//
// Threads: the thread that uses the store (one at a time).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "model/core/application_controller.h"

namespace kuvo {

class TDatabaseInfoBase;

inline constexpr const char* kLoginDatabaseMissing = "Login failed: \"%s\" database does not exist!";
inline constexpr const char* kLoginUnknownUser = "Login failed: Unknown user!";
inline constexpr const char* kLoginPasswordIncorrect = "Login failed: Password incorrect!";

// Checks the record's user name and password against the store's users. On
// success the record's user id, GUID, rights (the row's level when it lies in
// 0 .. 4, else gurGuest) and group (the null GUID below database version
// 6107) are filled, the program settings' LastUser becomes the user's name,
// and the answer is true. Otherwise the record is left as it was and the
// answer is false (with a message unless `silent`; none when the store has
// no users' table).
bool Login(TDatabaseInfoBase& store, TKuvoAuthentication& authentication, bool silent);

// A login with a record made of the name, the password and `user_id`, not
// silent; `user_id` becomes the user's id only when the login succeeds.
bool LoginUser(TDatabaseInfoBase& store, const std::string& user_name, const std::string& password,
               int32_t& user_id);

// Whether two passwords are equal, in a time that depends on their lengths
// only, not on where they differ.
bool SamePassword(std::string_view typed, std::string_view stored);

// The program settings' name of the last user who logged in. The login sets
// it through this hook so that tests and hosts without program settings can
// replace it; by default it writes TKuvoSettings::LastUser.
using TLastUserSink = void (*)(const std::string& user_name);
TLastUserSink SetLastUserSink(TLastUserSink sink);

}  // namespace kuvo
