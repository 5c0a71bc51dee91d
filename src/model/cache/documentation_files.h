// Documentation links turned into local files and back: the documentation
// folder of the database language, the download address of a documentation
// file, and the downloader the cache asks for files it does not have.
//
// Safety: the address comes from the "DocuUrl" setting, which a database's
// own settings may set. Only an http or https format is used, the file name
// goes in percent-encoded (it cannot change the address's host, path or
// query), and the downloader follows redirects only to http and https, so a
// download never reads a local file. Links that start with the program
// folder's macro stay inside the program folder.
//
// Threads: the main thread (the cache's).
#pragma once

#include <string>
#include <string_view>

#include "foundation/service_slot.h"

namespace kuvo {

// The setting that holds the address format, one "%s" for the file name.
inline constexpr const char* kDocuUrlSetting = "DocuUrl";
// The address path below the documentation server.
inline constexpr const char* kDocuUrlPath = "xml-data/external_docs/%s";
// The folder below the user data folder that keeps downloaded files.
inline constexpr const char* kDocuDownloadFolder = "Docu";
// A downloaded file older than this many days is fetched again.
inline constexpr double kDocuDownloadMaxAgeDays = 30.0;

// The documentation server's address; a setting ("DocuServer") whose
// default is the built-in address. Any thread.
std::string GetDocumentationServer();
void SetDocumentationServer(std::string_view address);

// The format of the download address: the "DocuUrl" setting, by default the
// documentation server followed by kDocuUrlPath.
std::string GetDocuUrlFormat();

// The download address of a file: the format with its one "%s" replaced by
// the file name, percent-encoded as UTF-8 (only letters, digits and "-._~"
// stay as they are). Empty when the format is not an http or https address
// or does not hold exactly one "%s".
std::string BuildDocumentationUrl(std::string_view format, std::string_view file_name);

// The folder of documentation files for a database language code: the
// program folder with "Documentation English" for "EN", else "Dokumentation
// Deutsch".
std::string GetDocumentationFolder(std::string_view language_code);

// Fetches a documentation file. True when `path` was written; failures are
// logged by the downloader and answer false. Without a registration nothing
// is downloaded.
class IDocumentationDownloader {
 public:
  virtual bool TryDownload(const std::string& url, const std::string& path) = 0;

 protected:
  virtual ~IDocumentationDownloader() = default;
};

// The registration point (service_slot.h: the slot does not own it).
TServiceSlot<IDocumentationDownloader>& DocumentationDownloaderSlot();

}  // namespace kuvo
