#include "platform/com/client.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kuvo::com {

namespace {

constexpr int kGraceMs = 5000;

void SleepMs(int ms) {
  timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&ts, nullptr);
}

std::string DurationText(int ms) {
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

}  // namespace

TComConnection::TComConnection(pid_t pid, int read_fd, int write_fd, TFrameLimits limits)
    : pid_(pid), channel_(read_fd, write_fd, true, limits), peer_(channel_) {}

std::unique_ptr<TComConnection> TComConnection::Start(const std::string& server, const std::vector<std::string>& args,
                                                      TFrameLimits limits) {
  int to_server[2];
  int from_server[2];
  if (::pipe2(to_server, O_CLOEXEC) != 0)
    throw ERpcError(kClassNotAvailable, std::string("Cannot make a pipe: ") + std::strerror(errno));
  if (::pipe2(from_server, O_CLOEXEC) != 0) {
    int err = errno;
    ::close(to_server[0]);
    ::close(to_server[1]);
    throw ERpcError(kClassNotAvailable, std::string("Cannot make a pipe: ") + std::strerror(err));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_server[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, from_server[1], STDOUT_FILENO);
  std::vector<std::string> argv_text{server};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, server.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(to_server[0]);
  ::close(from_server[1]);
  if (rc != 0) {
    ::close(to_server[1]);
    ::close(from_server[0]);
    throw ERpcError(kClassNotAvailable, "Cannot start the server \"" + server + "\": " + std::strerror(rc));
  }
  return std::unique_ptr<TComConnection>(new TComConnection(pid, from_server[0], to_server[1], limits));
}

TComConnection::~TComConnection() { Close(); }

TJsonValue TComConnection::Call(const std::string& method, TJsonValue params) {
  if (closed_) throw EComTransport(TTransportFault::Closed, "The connection is closed");
  TRpcHandler fallback = [](const std::string& m, const TJsonValue&) -> TJsonValue {
    throw ERpcError(kMethodNotFound, "Method not found: " + m);
  };
  if (silent_) throw EComTransport(TTransportFault::NoAnswer, "The server stopped answering");
  try {
    return peer_.Call(method, std::move(params), handler_ ? &handler_ : &fallback, call_timeout_ms_);
  } catch (const EComTransport& e) {
    if (e.Fault() != TTransportFault::NoAnswer) throw;
    silent_ = true;
    throw EComTransport(TTransportFault::NoAnswer,
                        "No answer to \"" + method + "\" within " + DurationText(call_timeout_ms_));
  }
}

int TComConnection::Close() {
  if (closed_) return exit_status_;
  closed_ = true;
  int status = 0;
  const auto kill_server = [&] {
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    exit_status_ = -1;
    return exit_status_;
  };
  if (silent_) {
    // A server that left a call unanswered is not asked for anything more.
    channel_.CloseWrite();
    return kill_server();
  }
  try {
    peer_.Call("$/release", TJsonValue::NewObject(), nullptr, kGraceMs);
  } catch (const std::exception&) {
    // The server has gone, refused or is silent; it is ended below either way.
  }
  channel_.CloseWrite();
  for (int waited = 0;; waited += 10) {
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_ || (r < 0 && errno != EINTR)) break;
    if (waited >= kGraceMs) return kill_server();
    SleepMs(10);
  }
  exit_status_ = status;
  return exit_status_;
}

std::unique_ptr<TComConnection> CreateComInstance(const TComRegistry& registry, const std::string& class_id,
                                                  TFrameLimits limits, const TComTimeouts& timeouts) {
  auto record = registry.FindClass(class_id);
  if (!record) throw ERpcError(kClassNotRegistered, "Class not registered: " + class_id);
  auto connection = TComConnection::Start(record->Server, {"-Embedding"}, limits);
  TJsonValue params = TJsonValue::NewObject();
  params.Put("classId", TJsonValue::NewString(class_id));
  connection->SetCallTimeout(timeouts.StartMs);
  try {
    connection->Call("$/createInstance", params);
  } catch (const EComTransport& e) {
    if (e.Fault() != TTransportFault::NoAnswer) throw;
    throw EComTransport(TTransportFault::NoAnswer, "The server \"" + record->Server + "\" did not answer within " +
                                                       DurationText(timeouts.StartMs) + " of its start");
  }
  connection->SetCallTimeout(timeouts.CallMs);
  return connection;
}

}  // namespace kuvo::com
