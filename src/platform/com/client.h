// The client side of the component stand-in: starts a server program with a
// private pipe pair on its standard input and output, creates the object
// there, calls its methods and answers the server's calls into the client's
// event sinks.
//
// What it promises
//   - `CreateComInstance` looks the class up in the registry (the user's
//     record first), starts the registered server with "-Embedding" and
//     creates the instance. A class without a record raises ERpcError with
//     kClassNotRegistered; a server that cannot be started, kClassNotAvailable.
//   - `Call` returns the method's result or raises ERpcError (an error
//     answer) or EComTransport (the server has gone).
//   - Destroying the connection releases the object, closes the pipes and
//     waits for the server to end (killing it when it does not end within a
//     few seconds); no server process outlives its connection.
//
// Threads: one thread uses a connection at a time; event handlers run on that
// thread, inside `Call`.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/com/framing.h"
#include "platform/com/json_rpc.h"
#include "platform/com/registry.h"

namespace kuvo::com {

class TComConnection {
 public:
  // Starts the program `server` with `args`.
  static std::unique_ptr<TComConnection> Start(const std::string& server, const std::vector<std::string>& args,
                                               TFrameLimits limits = {});
  ~TComConnection();
  TComConnection(const TComConnection&) = delete;
  TComConnection& operator=(const TComConnection&) = delete;

  TJsonValue Call(const std::string& method, TJsonValue params);
  // Answers the server's requests while a call waits; without one they get
  // kMethodNotFound.
  void SetRequestHandler(TRpcHandler handler) { handler_ = std::move(handler); }

  // Releases the object and waits for the server; returns its exit status
  // (as waitpid reports it), or -1 when it had to be killed. Safe to call twice.
  int Close();
  pid_t ServerPid() const { return pid_; }

 private:
  TComConnection(pid_t pid, int read_fd, int write_fd, TFrameLimits limits);

  pid_t pid_;
  TFramedChannel channel_;
  TRpcPeer peer_;
  TRpcHandler handler_;
  bool closed_ = false;
  int exit_status_ = 0;
};

// Starts the class's registered server and creates the instance there.
std::unique_ptr<TComConnection> CreateComInstance(const TComRegistry& registry, const std::string& class_id,
                                                  TFrameLimits limits = {});

}  // namespace kuvo::com
