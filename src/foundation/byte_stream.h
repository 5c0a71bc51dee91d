// Byte streams: the one abstraction over files and memory that the model text
// stream, the serialisers and the file helpers read and write through.
// A stream is used by one thread at a time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kuvo {

enum class TSeekOrigin { Beginning, Current, End };

// File-open modes as the callers pass them: 0 read, 1 write an existing file,
// 2 read and write, 0xFF00 create or truncate.
constexpr uint16_t fmOpenRead = 0x0000;
constexpr uint16_t fmOpenWrite = 0x0001;
constexpr uint16_t fmOpenReadWrite = 0x0002;
constexpr uint16_t fmCreate = 0xFF00;

class TStream {
 public:
  virtual ~TStream() = default;
  // Reads up to `count` bytes; returns how many were read (0 at the end).
  virtual size_t Read(void* buffer, size_t count) = 0;
  // Writes all `count` bytes or throws EWriteError.
  virtual void Write(const void* buffer, size_t count) = 0;
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual int64_t Size();

  int64_t Position() { return Seek(0, TSeekOrigin::Current); }
  void SetPosition(int64_t pos) { Seek(pos, TSeekOrigin::Beginning); }
  // Reads exactly `count` bytes or throws EReadError.
  void ReadBuffer(void* buffer, size_t count);
  // Copies `count` bytes (all remaining when 0) from `source` at its position.
  void CopyFrom(TStream& source, int64_t count = 0);
};

class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::string bytes);

  size_t Read(void* buffer, size_t count) override;
  void Write(const void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return static_cast<int64_t>(data_.size()); }

  const std::string& Bytes() const { return data_; }
  std::string& Bytes() { return data_; }
  void Clear();
  void LoadFromFile(const std::string& path);
  void SaveToFile(const std::string& path) const;

 private:
  std::string data_;
  size_t pos_ = 0;
};

// A file stream on a native path. Opening failures raise EFOpenError
// ("Cannot open file "%s". %s") or, with fmCreate, EFCreateError
// ("Cannot create file "%s". %s").
class TFileStream : public TStream {
 public:
  TFileStream(const std::string& path, uint16_t mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  size_t Read(void* buffer, size_t count) override;
  void Write(const void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;

  const std::string& FileName() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace kuvo
