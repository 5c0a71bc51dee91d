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
// Links taken from model data (documentation links, picture paths of
// process instances, processes and plans) are checked before anything opens
// them (ConfineDocumentationLink): a local file only inside the program folder
// (which holds the documentation folder) or the download folder, after ".."
// and symbolic links are resolved, and an address only when it is http or
// https. A stored link cannot make the program read any other file or run a
// script address.
//
// Threads: the main thread (the cache's).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "foundation/errors.h"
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

// A link whose address is neither http nor https ("file:", "javascript:",
// "data:" ...):
//   The address "<link>" is neither an http nor an https address
KUVO_DECLARE_EXCEPTION(EDocumentationLinkRefused, EInvalidArgumentException);

// True when the link (blanks around it ignored) starts with "http://" or
// "https://", in any case.
bool IsWebAddress(std::string_view link);

// The folders a local documentation file or picture may lie in: the program
// folder and the download folder ("Docu" below the user data folder).
std::vector<std::string> GetDocumentationFileFolders();

// Checks a resolved link before it is opened:
//  - an http or https address is returned as it is;
//  - any other address (a scheme of two or more characters before ":")
//    raises EDocumentationLinkRefused;
//  - an absolute local path is normalised ("." and ".." resolved, symbolic
//    links followed as far as the path exists) and returned when it lies
//    inside one of `folders` (also normalised), else EPathOutsideFolder
//      The path "<link>" leads outside its folder
//  - a relative path has no folder to be opened in: EPathOutsideFolder
//      The path "<link>" has no folder to be resolved in
// An empty link stays empty.
std::string ConfineDocumentationLink(std::string_view link, const std::vector<std::string>& folders);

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
