#include "support/model_stream.h"

#include "foundation/byte_stream.h"
#include "foundation/kuvo_file_stream.h"
#include "model/core/model_factory.h"

namespace kuvo::test {

namespace {

constexpr const char* kStreamName = "test.zrm";

TKuvoFileStreamOptions AtVersion(int32_t version) {
  TKuvoFileStreamOptions options;
  options.Version = version;
  return options;
}

}  // namespace

std::vector<std::string> LinesOf(const std::string& bytes) {
  TMemoryStream memory(bytes);
  std::unique_ptr<TKuvoFileStream> stream = TKuvoFileStream::CreateOnStream(memory, fmOpenRead, kStreamName);
  std::vector<std::string> lines;
  while (!stream->Eof()) lines.push_back(stream->ReadLine());
  return lines;
}

std::string StreamOf(const std::vector<std::string>& lines, int32_t version) {
  TMemoryStream bytes;
  std::unique_ptr<TKuvoFileStream> stream =
      TKuvoFileStream::CreateOnStream(bytes, fmCreate, kStreamName, AtVersion(version));
  for (const std::string& line : lines) stream->WriteLine(line);
  stream->Close();
  return bytes.Bytes();
}

std::string WriteStream(TStreamKuvoObject& object, int32_t version) { return WriteStream({&object}, version); }

std::string WriteStream(std::initializer_list<TStreamKuvoObject*> objects, int32_t version) {
  TMemoryStream bytes;
  std::unique_ptr<TKuvoFileStream> stream =
      TKuvoFileStream::CreateOnStream(bytes, fmCreate, kStreamName, AtVersion(version));
  for (TStreamKuvoObject* object : objects) object->WriteToStream(*stream);
  stream->Close();
  return bytes.Bytes();
}

bool ReadInto(TStreamKuvoObject& object, const std::string& bytes) {
  TMemoryStream memory(bytes);
  std::unique_ptr<TKuvoFileStream> stream = TKuvoFileStream::CreateOnStream(memory, fmOpenRead, kStreamName);
  const std::string first = stream->ReadLine();
  object.ReadFromStream(first, *stream);
  return stream->Eof();
}

std::unique_ptr<TStreamKuvoObject> ReadModelObject(const std::string& bytes, int32_t type_id) {
  std::unique_ptr<TKuvoObject> object = TModelFactory::CreateObject(type_id);
  auto* typed = dynamic_cast<TStreamKuvoObject*>(object.get());
  EXPECT_NE(typed, nullptr) << "type id " << type_id;
  if (typed == nullptr) return nullptr;
  object.release();
  std::unique_ptr<TStreamKuvoObject> result(typed);
  ReadInto(*result, bytes);
  return result;
}

}  // namespace kuvo::test
