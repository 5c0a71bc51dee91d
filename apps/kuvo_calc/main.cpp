// kuvo-calc: the command-line client of the calculation engine.
//
//   kuvo-calc info <model file> [-password <text>]
//
// "info" opens a model file as a model text stream and prints its header
// values and the number of lines it holds. Exit code 0 on success, 1 on a
// usage error, 2 when the file cannot be read.
#include <cstdio>
#include <exception>
#include <string>

#include "foundation/command_line.h"
#include "foundation/errors.h"
#include "foundation/kuvo_file_stream.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: kuvo-calc info <model file> [-password <text>]\n");
  return 1;
}

int Info(const std::string& path, const std::string& password) {
  kuvo::TKuvoFileStreamOptions options;
  options.Password = password;
  auto stream = kuvo::TKuvoFileStream::Create(path, kuvo::fmOpenRead, options);
  size_t lines = 0;
  std::string line;
  while (!stream->Eof()) {
    stream->ReadLn(line);
    ++lines;
  }
  std::printf("file:         %s\n", path.c_str());
  std::printf("version:      %d\n", stream->Version());
  std::printf("service pack: %d\n", stream->SpVersion());
  std::printf("text:         %s\n", stream->IsUnicode() ? "UTF-16" : "8-bit");
  std::printf("compressed:   %s\n", stream->IsCompressed() ? "yes" : "no");
  std::printf("protected:    %s\n", stream->Password().empty() ? "no" : "yes");
  std::printf("content type: %s\n", stream->ContentType().c_str());
  std::printf("comment:      %s\n", stream->Comment().c_str());
  std::printf("language:     %s\n", stream->Language().c_str());
  std::printf("licence:      %s\n", stream->LicenseName().c_str());
  std::printf("lines:        %zu\n", lines);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  kuvo::RegisterCmdLineSwitchNames({"password"});
  kuvo::SetCommandLine(argc, argv);
  const auto& params = kuvo::CommandLineParams();
  if (params.size() < 2 || params[0] != "info") return Usage();
  std::string password;
  kuvo::FindCmdLineSwitchValue("password", password);
  try {
    return Info(params[1], password);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kuvo-calc: %s\n", e.what());
    return 2;
  }
}
