#include "platform/com/json_rpc.h"

#include <limits>

namespace kuvo::com {

namespace {

TJsonValue Envelope() {
  TJsonValue m = TJsonValue::NewObject();
  m.Put("jsonrpc", TJsonValue::NewString("2.0"));
  return m;
}

bool IsValidId(const TJsonValue& id) {
  if (!id) return false;
  auto k = id.Kind();
  return k == TJsonKind::String || k == TJsonKind::Integer || k == TJsonKind::Null;
}

bool IsRequest(const TJsonValue& m) { return m.Get("method").IsAssigned(); }

}  // namespace

void TRpcPeer::SendResult(const TJsonValue& id, TJsonValue result) {
  TJsonValue m = Envelope();
  m.Put("id", id);
  m.Put("result", result ? result : TJsonValue::NewNull());
  channel_.Write(m.Dump());
}

void TRpcPeer::SendErrorData(const TJsonValue& id, int32_t code, const std::string& message,
                             const TJsonValue& data) {
  TJsonValue m = Envelope();
  m.Put("id", id ? id : TJsonValue::NewNull());
  TJsonValue e = TJsonValue::NewObject();
  e.Put("code", TJsonValue::NewInteger(code));
  e.Put("message", TJsonValue::NewString(message));
  if (data) e.Put("data", data);
  m.Put("error", e);
  channel_.Write(m.Dump());
}

void TRpcPeer::SendError(const TJsonValue& id, int32_t code, const std::string& message) {
  SendErrorData(id, code, message, {});
}

void TRpcPeer::Dispatch(const TJsonValue& message, const TRpcHandler* handler) {
  TJsonValue id = message.Get("id");
  const bool notification = !id.IsAssigned();
  TJsonValue method = message.Get("method");
  TJsonValue version = message.Get("jsonrpc");
  TJsonValue params = message.Get("params");
  if (!method.IsString() || !version || !version.IsString() || version.AsString() != "2.0" ||
      (!notification && !IsValidId(id)) ||
      (params && !params.IsObject() && !params.IsArray())) {
    if (!notification) SendError(IsValidId(id) ? id : TJsonValue::NewNull(), kInvalidRequest, "Invalid request");
    return;
  }
  if (params && params.IsArray()) {
    if (!notification) SendError(id, kInvalidParams, "Parameters must be named");
    return;
  }
  if (!handler) {
    if (!notification) SendError(id, kBusy, "A call is being served; requests are taken one at a time");
    return;
  }
  TJsonValue result;
  try {
    result = (*handler)(method.AsString(), params);
  } catch (const ERpcError& e) {
    if (!notification) SendErrorData(id, e.Code(), e.what(), e.Data());
    return;
  } catch (const EComTransport&) {
    throw;
  } catch (const std::exception& e) {
    if (!notification) SendError(id, kInternalError, e.what());
    return;
  }
  if (!notification) SendResult(id, result);
}

TJsonValue TRpcPeer::Call(const std::string& method, TJsonValue params, const TRpcHandler* nested, int wait_ms) {
  const int64_t id = next_id_++;
  TJsonValue m = Envelope();
  m.Put("id", TJsonValue::NewInteger(id));
  m.Put("method", TJsonValue::NewString(method));
  m.Put("params", params ? params : TJsonValue::NewObject());
  channel_.Write(m.Dump());
  std::string body;
  for (;;) {
    if (!channel_.Read(body, wait_ms))
      throw EComTransport(TTransportFault::Closed, "The peer closed the channel during a call");
    TJsonValue in = TJsonValue::Parse(body);
    if (!in || !in.IsObject()) {
      SendError(TJsonValue::NewNull(), kParseError, "Parse error");
      continue;
    }
    if (IsRequest(in)) {
      Dispatch(in, nested);
      continue;
    }
    TJsonValue rid = in.Get("id");
    if (!rid || rid.Kind() != TJsonKind::Integer || rid.AsInteger() != id) continue;  // not ours
    TJsonValue error = in.Get("error");
    if (error && error.IsObject()) {
      TJsonValue code = error.Get("code");
      TJsonValue text = error.Get("message");
      throw ERpcError(code && code.Kind() == TJsonKind::Integer ? static_cast<int32_t>(code.AsInteger()) : kInternalError,
                      text && text.IsString() ? text.AsString() : std::string("Error"), error.Get("data"));
    }
    TJsonValue result = in.Get("result");
    return result ? result : TJsonValue::NewNull();
  }
}

void TRpcPeer::Notify(const std::string& method, TJsonValue params) {
  TJsonValue m = Envelope();
  m.Put("method", TJsonValue::NewString(method));
  m.Put("params", params ? params : TJsonValue::NewObject());
  channel_.Write(m.Dump());
}

bool TRpcPeer::Serve(const TRpcHandler& handler) {
  std::string body;
  if (!channel_.Read(body)) return false;
  TJsonValue in = TJsonValue::Parse(body);
  if (!in) {
    SendError(TJsonValue::NewNull(), kParseError, "Parse error");
    return true;
  }
  if (!in.IsObject()) {
    SendError(TJsonValue::NewNull(), kInvalidRequest, in.IsArray() ? "Batch requests are not supported" : "Invalid request");
    return true;
  }
  if (!IsRequest(in)) return true;  // a stray response: nobody waits for it
  Dispatch(in, &handler);
  return true;
}

std::string ParamText(const TJsonValue& params, const char* name) {
  TJsonValue v = params ? params.Get(name) : TJsonValue();
  if (!v || !v.IsString()) throw ERpcError(kInvalidParams, std::string("Parameter \"") + name + "\" must be a text");
  return v.AsString();
}

int32_t ParamInt32(const TJsonValue& params, const char* name) {
  TJsonValue v = params ? params.Get(name) : TJsonValue();
  if (!v || v.Kind() != TJsonKind::Integer || v.AsInteger() < std::numeric_limits<int32_t>::min() ||
      v.AsInteger() > std::numeric_limits<int32_t>::max())
    throw ERpcError(kInvalidParams, std::string("Parameter \"") + name + "\" must be a 32-bit integer");
  return static_cast<int32_t>(v.AsInteger());
}

bool HasParam(const TJsonValue& params, const char* name) { return params && params.Get(name).IsAssigned(); }

}  // namespace kuvo::com
