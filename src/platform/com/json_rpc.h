// JSON-RPC 2.0 over a framed channel, the same for both ends: either end
// sends requests and answers the other's.
//
// What it promises
//   - `Call` sends a request and returns the result of its response. While it
//     waits, requests of the peer are answered through the nested handler
//     (the client's event sink during a call, for example); without one they
//     get the error kBusy. Responses that answer no waiting request are
//     dropped. An error response raises ERpcError with its code, message and
//     data.
//   - `Serve` reads one incoming message and answers it through the handler:
//     malformed JSON gets kParseError, a message that is no request
//     kInvalidRequest, both with a null id, and the end goes on. A handler
//     that raises ERpcError answers with that error; any other exception
//     answers kInternalError. Notifications (requests without an id) are
//     handled and never answered.
//   - Transport faults (framing.h) pass through as EComTransport.
//
// Threads: one thread uses a peer at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "platform/com/framing.h"
#include "platform/json/json_value.h"

namespace kuvo::com {

// Error codes of JSON-RPC 2.0 and of this protocol (the server range).
inline constexpr int32_t kParseError = -32700;
inline constexpr int32_t kInvalidRequest = -32600;
inline constexpr int32_t kMethodNotFound = -32601;
inline constexpr int32_t kInvalidParams = -32602;
inline constexpr int32_t kInternalError = -32603;
inline constexpr int32_t kFrameError = -32000;      // a frame that cannot be read; the sender then ends
inline constexpr int32_t kNoObject = -32001;        // a method call before the object was created
inline constexpr int32_t kBusy = -32002;            // a request while a call is being served
inline constexpr int32_t kClassNotRegistered = -32003;
inline constexpr int32_t kClassNotAvailable = -32004;  // the single-instance class factory is used up

class ERpcError : public std::runtime_error {
 public:
  ERpcError(int32_t code, const std::string& message, TJsonValue data = {})
      : std::runtime_error(message), code_(code), data_(std::move(data)) {}
  int32_t Code() const noexcept { return code_; }
  const TJsonValue& Data() const noexcept { return data_; }

 private:
  int32_t code_;
  TJsonValue data_;
};

// Answers one request: the result value, or ERpcError. `params` is the
// request's "params" (nothing when absent).
using TRpcHandler = std::function<TJsonValue(const std::string& method, const TJsonValue& params)>;

class TRpcPeer {
 public:
  explicit TRpcPeer(TFramedChannel& channel) : channel_(channel) {}

  // `wait_ms` > 0: the longest the peer may stay silent while the call waits
  // (neither its answer nor a request of its own arrives); then
  // EComTransport with the kind NoAnswer.
  TJsonValue Call(const std::string& method, TJsonValue params, const TRpcHandler* nested = nullptr,
                  int wait_ms = 0);
  void Notify(const std::string& method, TJsonValue params);

  // Reads and answers one incoming message. False at a clean end of input.
  bool Serve(const TRpcHandler& handler);

  // An error response with a null id (for faults that leave no request).
  void SendError(const TJsonValue& id, int32_t code, const std::string& message);

 private:
  // Answers one parsed incoming request through `handler` (nullptr: kBusy).
  void Dispatch(const TJsonValue& message, const TRpcHandler* handler);
  void SendResult(const TJsonValue& id, TJsonValue result);
  void SendErrorData(const TJsonValue& id, int32_t code, const std::string& message, const TJsonValue& data);

  TFramedChannel& channel_;
  int64_t next_id_ = 1;
};

// Reading named parameters of a request; each raises ERpcError with
// kInvalidParams when the parameter is missing or of the wrong kind.
std::string ParamText(const TJsonValue& params, const char* name);
int32_t ParamInt32(const TJsonValue& params, const char* name);
// True when `params` holds the member, whatever its value.
bool HasParam(const TJsonValue& params, const char* name);

}  // namespace kuvo::com
