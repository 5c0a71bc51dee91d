// The byte transport of the component stand-in: messages framed as in the
// Language Server Protocol over a pair of file descriptors.
//
//   Content-Length: <N>\r\n
//   [other header lines, ignored]\r\n
//   \r\n
//   <N bytes of UTF-8 JSON>
//
// What it promises
//   - `Read` hands out one whole message body or fails; it never returns a
//     partial body. A frame that cannot be read (no or a bad Content-Length,
//     a header longer than the header limit, a body larger than the body
//     limit, a frame that stops arriving for longer than the frame timeout
//     once it has begun) raises EComTransport with its kind; after that the
//     stream cannot be trusted any more and the channel should be closed.
//   - Waiting for the first byte of the next frame has no time limit unless
//     the reader sets one (`wait_ms`, a client's time limit for an answer):
//     an idle peer is no fault of the stream. A wait that runs out raises
//     EComTransport with the kind NoAnswer; the stream is still whole then.
//   - `Write` writes the whole frame or raises EComTransport (kind Closed when
//     the peer has gone). A vanished peer never raises SIGPIPE in this
//     process.
//
// Who owns what: the channel owns both descriptors when `owns_fds` is set and
// closes them when destroyed.
//
// Threads: one thread reads and one writes at a time.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kuvo::com {

enum class TTransportFault {
  Closed,    // the peer closed its end (or died) in the middle of a frame or while written to
  BadFrame,  // a header without a valid Content-Length, or a header too long
  TooLarge,  // a Content-Length above the body limit
  Timeout,   // a begun frame did not complete in time
  Io,        // any other error of the operating system
  NoAnswer,  // no frame began within the reader's wait limit
};

class EComTransport : public std::runtime_error {
 public:
  EComTransport(TTransportFault fault, const std::string& message) : std::runtime_error(message), fault_(fault) {}
  TTransportFault Fault() const noexcept { return fault_; }

 private:
  TTransportFault fault_;
};

struct TFrameLimits {
  size_t max_body = size_t{256} << 20;  // bytes of one message body
  size_t max_header = 8192;             // bytes of the header block
  int frame_timeout_ms = 60000;         // from the first byte of a frame to its last; <= 0: none
};

class TFramedChannel {
 public:
  TFramedChannel(int read_fd, int write_fd, bool owns_fds, TFrameLimits limits = {});
  ~TFramedChannel();
  TFramedChannel(const TFramedChannel&) = delete;
  TFramedChannel& operator=(const TFramedChannel&) = delete;

  // Reads the next message into `body`. False at a clean end of input (the
  // peer closed between frames). `wait_ms` > 0: the longest wait for the
  // frame to begin (NoAnswer after it); 0 waits as long as it takes.
  bool Read(std::string& body, int wait_ms = 0);
  void Write(std::string_view body);

  // Closes the writing end (the peer then sees the end of its input).
  void CloseWrite();
  const TFrameLimits& Limits() const { return limits_; }

 private:
  // Fills the buffer with at least one more byte; false at end of input.
  // Past `deadline_ms` (> 0) it raises `late`.
  bool Fill(long long deadline_ms, TTransportFault late);

  int read_fd_;
  int write_fd_;
  bool owns_fds_;
  TFrameLimits limits_;
  std::string buffer_;
  size_t start_ = 0;  // first unread byte of buffer_
};

}  // namespace kuvo::com
