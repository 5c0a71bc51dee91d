#include "platform/com/server.h"

#include <fcntl.h>
#include <unistd.h>

#include <memory>

#include "platform/com/class_factory.h"
#include "platform/com/json_rpc.h"

namespace kuvo::com {

namespace {

class TClientSite : public IComClientSite {
 public:
  explicit TClientSite(TRpcPeer& peer) : peer_(peer) {}
  TJsonValue CallClient(const std::string& method, TJsonValue params) override {
    // Requests of the client while it answers this call are refused: calls
    // are served one at a time.
    return peer_.Call(method, std::move(params), nullptr);
  }

 private:
  TRpcPeer& peer_;
};

}  // namespace

int ServeComClient(int in_fd, int out_fd, const TComServerOptions& options) {
  TFramedChannel channel(in_fd, out_fd, false, options.Limits);
  TRpcPeer peer(channel);
  TClientSite site(peer);
  std::unique_ptr<IComObject> object;
  bool created = false;
  bool released = false;

  TRpcHandler handler = [&](const std::string& method, const TJsonValue& params) -> TJsonValue {
    if (method == "$/createInstance") {
      std::string class_id = ParamText(params, "classId");
      const TComClassEntry* entry = FindComClass(class_id);
      if (!entry || !entry->Create) throw ERpcError(kClassNotRegistered, "Class not registered: " + class_id);
      if (created && entry->SingleInstance)
        throw ERpcError(kClassNotAvailable, "The class serves one client per process: " + class_id);
      object = entry->Create(site);
      created = true;
      TJsonValue result = TJsonValue::NewObject();
      result.Put("classId", TJsonValue::NewString(entry->ClassId));
      result.Put("name", TJsonValue::NewString(entry->Name));
      return result;
    }
    if (method == "$/release") {
      object.reset();
      released = true;
      return TJsonValue::NewObject();
    }
    if (!object) throw ERpcError(kNoObject, "No object: create the instance first (\"$/createInstance\")");
    return object->Invoke(method, params);
  };

  try {
    while (!released && peer.Serve(handler)) {
    }
  } catch (const EComTransport& e) {
    object.reset();
    switch (e.Fault()) {
      case TTransportFault::Closed:
        return kExitOk;
      case TTransportFault::BadFrame:
      case TTransportFault::TooLarge:
      case TTransportFault::Timeout:
        try {
          peer.SendError(TJsonValue::NewNull(), kFrameError, e.what());
        } catch (const EComTransport&) {
        }
        return kExitProtocolFault;
      case TTransportFault::Io:
      case TTransportFault::NoAnswer:  // the server sets no wait limit
        return kExitProtocolFault;
    }
  }
  object.reset();
  return kExitOk;
}

int ServeComClientOnStdio(const TComServerOptions& options) {
  int in_fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
  int out_fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (in_fd < 0 || out_fd < 0) return kExitProtocolFault;
  int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null_fd >= 0) {
    ::dup2(null_fd, STDIN_FILENO);
    ::dup2(null_fd, STDOUT_FILENO);
    ::close(null_fd);
  }
  int code = ServeComClient(in_fd, out_fd, options);
  ::close(in_fd);
  ::close(out_fd);
  return code;
}

bool StandardInputIsTerminal() { return isatty(STDIN_FILENO) == 1; }

}  // namespace kuvo::com
