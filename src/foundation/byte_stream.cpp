#include "foundation/byte_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "foundation/errors.h"

namespace kuvo {

int64_t TStream::Size() {
  int64_t here = Position();
  int64_t end = Seek(0, TSeekOrigin::End);
  Seek(here, TSeekOrigin::Beginning);
  return end;
}

void TStream::ReadBuffer(void* buffer, size_t count) {
  size_t done = 0;
  auto* dst = static_cast<char*>(buffer);
  while (done < count) {
    size_t n = Read(dst + done, count - done);
    if (n == 0) throw EReadError("Stream read error");
    done += n;
  }
}

void TStream::CopyFrom(TStream& source, int64_t count) {
  char buf[65536];
  bool all = count <= 0;
  while (all || count > 0) {
    size_t want = all ? sizeof buf : static_cast<size_t>(std::min<int64_t>(count, sizeof buf));
    size_t n = source.Read(buf, want);
    if (n == 0) {
      if (all) break;
      throw EReadError("Stream read error");
    }
    Write(buf, n);
    if (!all) count -= static_cast<int64_t>(n);
  }
}

TMemoryStream::TMemoryStream(std::string bytes) : data_(std::move(bytes)) {}

size_t TMemoryStream::Read(void* buffer, size_t count) {
  if (pos_ >= data_.size()) return 0;
  size_t n = std::min(count, data_.size() - pos_);
  std::memcpy(buffer, data_.data() + pos_, n);
  pos_ += n;
  return n;
}

void TMemoryStream::Write(const void* buffer, size_t count) {
  if (count == 0) return;
  if (pos_ == data_.size()) {
    // Writing at the end, the common case: appended without zero-filling
    // the room first.
    data_.append(static_cast<const char*>(buffer), count);
    pos_ += count;
    return;
  }
  if (pos_ + count > data_.size()) data_.resize(pos_ + count);
  std::memcpy(data_.data() + pos_, buffer, count);
  pos_ += count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == TSeekOrigin::Beginning ? 0
                 : origin == TSeekOrigin::Current ? static_cast<int64_t>(pos_)
                                                  : static_cast<int64_t>(data_.size());
  int64_t target = base + offset;
  if (target < 0) target = 0;
  pos_ = static_cast<size_t>(target);
  return target;
}

void TMemoryStream::Clear() {
  data_.clear();
  pos_ = 0;
}

void TMemoryStream::LoadFromFile(const std::string& path) {
  TFileStream f(path, fmOpenRead);
  Clear();
  CopyFrom(f);
  pos_ = 0;
}

void TMemoryStream::SaveToFile(const std::string& path) const {
  TFileStream f(path, fmCreate);
  f.Write(data_.data(), data_.size());
}

TFileStream::TFileStream(const std::string& path, uint16_t mode) : path_(path) {
  int flags;
  if (mode == fmCreate) {
    flags = O_RDWR | O_CREAT | O_TRUNC;
  } else if ((mode & 3) == fmOpenWrite) {
    flags = O_WRONLY;
  } else if ((mode & 3) == fmOpenReadWrite) {
    flags = O_RDWR;
  } else {
    flags = O_RDONLY;
  }
  fd_ = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    std::string reason = std::strerror(errno);
    if (mode == fmCreate) throw EFCreateError("Cannot create file \"" + path + "\". " + reason);
    throw EFOpenError("Cannot open file \"" + path + "\". " + reason);
  }
  struct stat st {};
  if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    throw EFOpenError("Cannot open file \"" + path + "\". " + std::strerror(EISDIR));
  }
}

TFileStream::~TFileStream() {
  if (fd_ >= 0) ::close(fd_);
}

size_t TFileStream::Read(void* buffer, size_t count) {
  for (;;) {
    ssize_t n = ::read(fd_, buffer, count);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) throw EReadError("Stream read error: " + path_ + ": " + std::strerror(errno));
  }
}

void TFileStream::Write(const void* buffer, size_t count) {
  auto* src = static_cast<const char*>(buffer);
  while (count > 0) {
    ssize_t n = ::write(fd_, src, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EWriteError("Stream write error: " + path_ + ": " + std::strerror(errno));
    }
    src += n;
    count -= static_cast<size_t>(n);
  }
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  int whence = origin == TSeekOrigin::Beginning ? SEEK_SET : origin == TSeekOrigin::Current ? SEEK_CUR : SEEK_END;
  off_t r = ::lseek(fd_, static_cast<off_t>(offset), whence);
  if (r < 0) throw EStreamError("Stream seek error: " + path_ + ": " + std::strerror(errno));
  return static_cast<int64_t>(r);
}

}  // namespace kuvo
