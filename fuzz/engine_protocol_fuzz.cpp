// The engine's wire protocol as outside input: the bytes a client sends,
// read by the server side of the component stand-in (framing, JSON-RPC,
// object creation, calls with named parameters and calls back into the
// client, whose answers come from the same bytes).
// Properties: serving ends with a clean exit or the protocol-fault exit,
// never a crash or a hang; everything the server wrote is a sequence of
// whole frames, each one JSON-RPC 2.0 object with an id, or a request into
// the client with a method name.
#include <sys/mman.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "fuzz_common.h"
#include "platform/com/class_factory.h"
#include "platform/com/json_rpc.h"
#include "platform/com/server.h"
#include "platform/json/json_value.h"

namespace {

using namespace kuvo;
using namespace kuvo::com;

constexpr const char* kClassId = "{6A1D2F7E-0000-4000-8000-00000000F022}";

// A small object with the kinds of parameters the engine's methods take,
// and a call back into the client (the engine's progress events).
class TProbeObject : public IComObject {
 public:
  explicit TProbeObject(IComClientSite& site) : site_(site) {}
  TJsonValue Invoke(const std::string& method, const TJsonValue& params) override {
    TJsonValue result = TJsonValue::NewObject();
    if (method == "echo") {
      result.Put("text", TJsonValue::NewString(ParamText(params, "text")));
      result.Put("number", TJsonValue::NewInteger(ParamInt32(params, "number")));
      return result;
    }
    if (method == "progress") {
      TJsonValue event = TJsonValue::NewObject();
      event.Put("step", TJsonValue::NewInteger(ParamInt32(params, "step")));
      result.Put("answer", site_.CallClient("OnProgressStep", std::move(event)));
      return result;
    }
    throw ERpcError(kMethodNotFound, "Unknown method: " + method);
  }

 private:
  IComClientSite& site_;
};

class TMemoryFile {
 public:
  explicit TMemoryFile(const std::string& bytes) : fd_(::memfd_create("fuzz", MFD_CLOEXEC)) {
    if (fd_ < 0) fuzz::PropertyFailed("no memory file");
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n <= 0) fuzz::PropertyFailed("memory file not written");
      done += static_cast<size_t>(n);
    }
    ::lseek(fd_, 0, SEEK_SET);
  }
  ~TMemoryFile() { ::close(fd_); }
  int Fd() const { return fd_; }
  std::string Contents() const {
    std::string text;
    ::lseek(fd_, 0, SEEK_SET);
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd_, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    return text;
  }

 private:
  int fd_;
};

// Splits what the server wrote into frames and checks each.
void CheckWritten(const std::string& out) {
  size_t pos = 0;
  while (pos < out.size()) {
    const size_t header_end = out.find("\r\n\r\n", pos);
    if (header_end == std::string::npos) fuzz::PropertyFailed("a written frame has no whole header", out.substr(pos));
    const std::string header = out.substr(pos, header_end - pos);
    const std::string key = "Content-Length: ";
    if (header.rfind(key, 0) != 0) fuzz::PropertyFailed("a written frame has no length", header);
    const size_t length = std::stoul(header.substr(key.size()));
    const size_t body_start = header_end + 4;
    if (body_start + length > out.size()) fuzz::PropertyFailed("a written frame is cut short", header);
    const std::string body = out.substr(body_start, length);
    const TJsonValue message = TJsonValue::Parse(body);
    if (!message) fuzz::PropertyFailed("a written frame is no JSON", body);
    const TJsonValue version = message.IsObject() ? message.Get("jsonrpc") : TJsonValue();
    if (!version || !version.IsString() || version.AsString() != "2.0")
      fuzz::PropertyFailed("a written frame is no JSON-RPC 2.0 message", body);
    const bool answer = message.Get("id") && (message.Get("result") || message.Get("error"));
    const bool request = static_cast<bool>(message.Get("method"));
    if (!answer && !request) fuzz::PropertyFailed("a written frame is neither an answer nor a request", body);
    pos = body_start + length;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::PrepareFuzzEnvironment();
  static const bool registered = [] {
    TComClassEntry entry;
    entry.ClassId = kClassId;
    entry.Name = "Kuvo.ProtocolProbe";
    entry.Create = [](IComClientSite& site) { return std::make_unique<TProbeObject>(site); };
    RegisterComClass(std::move(entry));
    return true;
  }();
  (void)registered;

  TMemoryFile in(fuzz::Bytes(data, size));
  TMemoryFile out("");
  TComServerOptions options;
  options.Limits.max_body = size_t{1} << 20;
  options.Limits.max_header = 4096;
  options.Limits.frame_timeout_ms = 2000;
  const int code = ServeComClient(in.Fd(), out.Fd(), options);
  if (code != kExitOk && code != kExitProtocolFault) fuzz::PropertyFailed("serving ended with another exit code");
  CheckWritten(out.Contents());
  return 0;
}
