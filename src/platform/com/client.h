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
//     A record that exists but cannot be read raises EComRecordDamaged.
//   - `Call` returns the method's result or raises ERpcError (an error
//     answer) or EComTransport (the server has gone, or it stayed silent
//     past the time limit of the call: kind NoAnswer). Time limits are off
//     unless set (TComTimeouts).
//   - Destroying the connection releases the object, closes the pipes and
//     waits for the server to end (killing it when it does not end within a
//     few seconds, at once when it stopped answering a call); no server
//     process outlives its connection.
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

// How long a client waits for its server; 0 waits as long as it takes.
struct TComTimeouts {
  // From starting the server to its answer to "$/createInstance".
  int StartMs = 0;
  // The longest the server may stay silent while a call waits for its answer
  // (a request of the server, such as a progress step, breaks the silence).
  int CallMs = 0;
};

class TComConnection {
 public:
  // Starts the program `server` with `args`.
  static std::unique_ptr<TComConnection> Start(const std::string& server, const std::vector<std::string>& args,
                                               TFrameLimits limits = {});
  ~TComConnection();
  TComConnection(const TComConnection&) = delete;
  TComConnection& operator=(const TComConnection&) = delete;

  // A call that finds no answer in time (SetCallTimeout) raises
  // EComTransport NoAnswer naming the method; the connection can then only be
  // closed, which ends the server at once.
  TJsonValue Call(const std::string& method, TJsonValue params);
  // The longest silence of the server during a call, in ms; 0: no limit.
  void SetCallTimeout(int ms) { call_timeout_ms_ = ms; }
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
  bool silent_ = false;  // a call found no answer in time
  int call_timeout_ms_ = 0;
  int exit_status_ = 0;
};

// Starts the class's registered server and creates the instance there; its
// calls then have the time limit `timeouts.CallMs`. A server that does not
// answer within `timeouts.StartMs` raises EComTransport NoAnswer.
std::unique_ptr<TComConnection> CreateComInstance(const TComRegistry& registry, const std::string& class_id,
                                                  TFrameLimits limits = {}, const TComTimeouts& timeouts = {});

}  // namespace kuvo::com
