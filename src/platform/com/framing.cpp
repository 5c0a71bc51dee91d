#include "platform/com/framing.h"

#include "platform/com/ascii_text.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <ctime>

#include <poll.h>
#include <pthread.h>
#include <unistd.h>

namespace kuvo::com {

namespace {

long long NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::string OsText(int err) { return std::strerror(err); }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Blocks SIGPIPE for the calling thread while it writes, and swallows a
// SIGPIPE that the write raised, so that a vanished peer is an error code and
// not the end of the process.
class TSigPipeGuard {
 public:
  TSigPipeGuard() {
    sigemptyset(&pipe_set_);
    sigaddset(&pipe_set_, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_set_, &old_);
  }
  ~TSigPipeGuard() {
    if (!was_pending_) {
      timespec zero{};
      while (sigtimedwait(&pipe_set_, nullptr, &zero) == SIGPIPE) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  TSigPipeGuard(const TSigPipeGuard&) = delete;
  TSigPipeGuard& operator=(const TSigPipeGuard&) = delete;

 private:
  sigset_t pipe_set_{};
  sigset_t old_{};
  bool was_pending_ = false;
};

}  // namespace

TFramedChannel::TFramedChannel(int read_fd, int write_fd, bool owns_fds, TFrameLimits limits)
    : read_fd_(read_fd), write_fd_(write_fd), owns_fds_(owns_fds), limits_(limits) {}

TFramedChannel::~TFramedChannel() {
  if (!owns_fds_) return;
  if (read_fd_ >= 0) ::close(read_fd_);
  if (write_fd_ >= 0 && write_fd_ != read_fd_) ::close(write_fd_);
}

void TFramedChannel::CloseWrite() {
  if (write_fd_ < 0) return;
  if (owns_fds_ && write_fd_ != read_fd_) ::close(write_fd_);
  write_fd_ = -1;
}

bool TFramedChannel::Fill(long long deadline_ms, TTransportFault late) {
  char chunk[65536];
  for (;;) {
    if (deadline_ms > 0) {
      long long left = deadline_ms - NowMs();
      if (left <= 0)
        throw EComTransport(late, late == TTransportFault::NoAnswer ? "No message arrived in time"
                                                                    : "The frame did not arrive in time");
      pollfd p{read_fd_, POLLIN, 0};
      int r = ::poll(&p, 1, static_cast<int>(left > 1000000 ? 1000000 : left));
      if (r < 0) {
        if (errno == EINTR) continue;
        throw EComTransport(TTransportFault::Io, "Cannot read the channel: " + OsText(errno));
      }
      if (r == 0) continue;  // the deadline test above decides
    }
    ssize_t n = ::read(read_fd_, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == ECONNRESET) return false;
      throw EComTransport(TTransportFault::Io, "Cannot read the channel: " + OsText(errno));
    }
    if (n == 0) return false;
    if (start_ > 0 && start_ == buffer_.size()) {
      buffer_.clear();
      start_ = 0;
    }
    buffer_.append(chunk, static_cast<size_t>(n));
    return true;
  }
}

bool TFramedChannel::Read(std::string& body, int wait_ms) {
  body.clear();
  if (read_fd_ < 0) return false;
  const long long wait_deadline = wait_ms > 0 ? NowMs() + wait_ms : 0;
  bool begun = false;
  long long deadline = 0;
  auto begin_frame = [&] {
    if (begun) return;
    begun = true;
    if (limits_.frame_timeout_ms > 0) deadline = NowMs() + limits_.frame_timeout_ms;
  };
  // Before the frame's first byte the reader's wait applies, after it the
  // frame's own limit.
  auto fill = [&] {
    return begun ? Fill(deadline, TTransportFault::Timeout) : Fill(wait_deadline, TTransportFault::NoAnswer);
  };
  // The header block.
  size_t header_end;
  for (;;) {
    std::string_view pending(buffer_.data() + start_, buffer_.size() - start_);
    header_end = pending.find("\r\n\r\n");
    if (header_end != std::string_view::npos) break;
    if (pending.size() > limits_.max_header)
      throw EComTransport(TTransportFault::BadFrame, "The frame header is longer than " +
                                                         std::to_string(limits_.max_header) + " bytes");
    if (!pending.empty()) begin_frame();
    if (!fill()) {
      if (pending.empty()) return false;
      throw EComTransport(TTransportFault::Closed, "The channel closed inside a frame header");
    }
    begin_frame();
  }
  if (header_end > limits_.max_header)
    throw EComTransport(TTransportFault::BadFrame,
                        "The frame header is longer than " + std::to_string(limits_.max_header) + " bytes");
  std::string_view header(buffer_.data() + start_, header_end);
  bool have_length = false;
  unsigned long long length = 0;
  while (!header.empty()) {
    size_t eol = header.find("\r\n");
    std::string_view line = header.substr(0, eol);
    header = eol == std::string_view::npos ? std::string_view() : header.substr(eol + 2);
    size_t colon = line.find(':');
    if (colon == std::string_view::npos)
      throw EComTransport(TTransportFault::BadFrame, "A frame header line has no ':'");
    if (!SameAsciiText(Trim(line.substr(0, colon)), "Content-Length")) continue;
    std::string_view value = Trim(line.substr(colon + 1));
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), length);
    if (value.empty() || ec != std::errc() || end != value.data() + value.size() || have_length)
      throw EComTransport(TTransportFault::BadFrame, "The frame has an invalid Content-Length");
    have_length = true;
  }
  if (!have_length) throw EComTransport(TTransportFault::BadFrame, "The frame has no Content-Length");
  if (length > limits_.max_body)
    throw EComTransport(TTransportFault::TooLarge, "A frame of " + std::to_string(length) +
                                                       " bytes exceeds the limit of " +
                                                       std::to_string(limits_.max_body) + " bytes");
  start_ += header_end + 4;
  // The body.
  while (buffer_.size() - start_ < length) {
    begin_frame();
    if (!fill()) throw EComTransport(TTransportFault::Closed, "The channel closed inside a frame");
  }
  body.assign(buffer_, start_, static_cast<size_t>(length));
  start_ += static_cast<size_t>(length);
  if (start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  }
  return true;
}

void TFramedChannel::Write(std::string_view body) {
  if (write_fd_ < 0) throw EComTransport(TTransportFault::Closed, "The channel is closed");
  std::string frame = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  frame.append(body);
  TSigPipeGuard guard;
  size_t done = 0;
  while (done < frame.size()) {
    ssize_t n = ::write(write_fd_, frame.data() + done, frame.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EPIPE || errno == ECONNRESET)
        throw EComTransport(TTransportFault::Closed, "The peer has closed the channel");
      throw EComTransport(TTransportFault::Io, "Cannot write the channel: " + OsText(errno));
    }
    done += static_cast<size_t>(n);
  }
}

}  // namespace kuvo::com
