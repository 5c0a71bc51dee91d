// The bridge between the model text stream and IDataSet: a one-row dataset
// whose row comes from stream lines (reading) or goes to stream lines
// (writing), so that one loader and one saver serve both the database and the
// model text stream.
//
// The base fixes only the life cycle and the access to the stream; each
// subclass knows which lines and fields make up its row (it overrides
// OpenStreamAccess to read its lines into the cached row and
// CloseStreamAccess to write the row as lines).
//
// Life cycle:
//  1. Create<T>(stream, is_reading) makes the wrapper; in read mode the row
//     is read at once (OpenStreamAccess), before the first field is read.
//  2. The owner reads the row's fields (read mode) or sets them (write mode).
//  3. When the last reference goes, a writing wrapper whose row is still
//     pending (IsOpen) writes it (CloseStreamAccess), so the row reaches the
//     stream exactly once. The order in which wrappers are released is the
//     order of their rows in the stream: a writer creates a wrapper, fills
//     it and releases it before creating the next.
// A writer that wants to learn whether its row reached the stream ends the
// row itself (CloseStreamAccess, or Post where a subclass writes on Post):
// the write at release cannot pass an error on (it happens inside a
// destructor), so an error there is only written to the debug log. A
// cancelled row (Cancel in write mode) is abandoned: it is never written.
//
// Ownership: the stream is borrowed and must outlive every wrapper on it.
// Wrappers exist only as shared pointers (Create); hand them out as
// IDataSetPtr. One thread at a time, the thread of the stream.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "storage/cached_dataset.h"

namespace kuvo {

class TKuvoFileStream;

class TFileStreamDatasetWrapper : public TCachedDatasetWrapper {
 protected:
  // Only Create makes wrappers; subclasses take the key in their constructor
  // and pass it on.
  class TConstructKey {
    friend class TFileStreamDatasetWrapper;
    TConstructKey() = default;
  };

 public:
  TFileStreamDatasetWrapper(TConstructKey key, TKuvoFileStream& stream, bool is_reading);
  ~TFileStreamDatasetWrapper() override = default;
  TFileStreamDatasetWrapper(const TFileStreamDatasetWrapper&) = delete;
  TFileStreamDatasetWrapper& operator=(const TFileStreamDatasetWrapper&) = delete;

  // A new wrapper of class T on `stream`, after its construction step (read
  // mode: the row has been read). Errors of that step pass on and nothing is
  // handed out. The release of the last reference runs the destruction step.
  template <class T = TFileStreamDatasetWrapper>
  static std::shared_ptr<T> Create(TKuvoFileStream& stream, bool is_reading) {
    std::shared_ptr<T> wrapper(new T(TConstructKey{}, stream, is_reading), &Release);
    static_cast<TFileStreamDatasetWrapper*>(wrapper.get())->AfterConstruction();
    return wrapper;
  }

  TKuvoFileStream& Stream() const { return stream_; }
  bool IsReading() const { return is_reading_; }
  // True from construction until the row has been written (or abandoned).
  bool IsOpen() const { return is_open_; }

  // The format version of the stream, by which subclasses choose the layout.
  virtual int32_t GetStreamVersion() const;
  virtual void WriteLine(std::string_view text);
  virtual std::string ReadLine();
  // Ends the pending row: IsOpen becomes false. Subclasses first write the
  // cached row as lines, then call this.
  virtual void CloseStreamAccess();
  // Subclasses read their lines and fill the cached row; nothing here.
  virtual void OpenStreamAccess() {}

  // In write mode the pending row is abandoned: it will not be written.
  void Cancel() override;

 protected:
  // After construction: in read mode OpenStreamAccess.
  virtual void AfterConstruction();
  // Before destruction: in write mode with a pending row, CloseStreamAccess.
  virtual void BeforeDestruction();

  void SetIsOpen(bool value) { is_open_ = value; }
  // The stored value of the id; the empty value (0, "", null GUID) when the
  // row holds none, so a row written with fields left unset still has all
  // its fields.
  TCachedValue ValueOrEmpty(int32_t field_id) const;

 private:
  // The deleter of every wrapper: the destruction step, then delete. Never
  // throws (an error of the step goes to the debug log).
  static void Release(TFileStreamDatasetWrapper* wrapper) noexcept;

  TKuvoFileStream& stream_;
  bool is_reading_;
  bool is_open_ = true;
};

}  // namespace kuvo
