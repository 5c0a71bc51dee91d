// The HTTPS client stand-in (libcurl): what the program asks of a web server
// without credentials of its own.
//
// Promises: only http and https addresses are fetched, and a redirect is
// followed only to http or https (never to a local file or another
// protocol), at most five times; certificate and host checks are always on;
// a request gives up after 60 seconds. A download writes a temporary file
// beside the target and renames it into place only when the whole answer
// (status 200) arrived, so no half-written file is left.
//
// Threads: any thread; each call uses its own connection.
#pragma once

#include <string>

namespace kuvo::http {

struct TResponse {
  // 0 when no answer came (the error then says why).
  long Status = 0;
  // The values of every "WWW-Authenticate" header, separated by ", ".
  std::string Authenticate;
  std::string Error;
};

// GET `url` to the file `path`. True when the file was written.
bool DownloadToFile(const std::string& url, const std::string& path, std::string& error);

// GET `url` without credentials and report the status and the
// authentication challenge of the answer.
TResponse ProbeAuthentication(const std::string& url);

}  // namespace kuvo::http
