// The folder-tree walker: visits a folder, the objects lying in it and,
// recursively, its sub-folders, as the object cache holds them. The cache
// uses it to collect the newest objects below a folder; name completion uses
// it to gather flows.
//
// Order: a folder before its objects, its objects before its sub-folders,
// depth first; the visible objects of a folder come first, then (when asked
// for) the hidden ones, each in the cache's order. A visitor stops the walk
// with Stop(): nothing more is visited after the call that stopped it.
// Without an object cache only the start folder itself is visited. A folder
// met a second time in one walk (a damaged tree that loops) is not walked
// again.
//
// The walker borrows the folders and objects it hands to its visitors; they
// belong to the object cache. One thread at a time, the cache's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_set>

#include "model/core/model_interfaces.h"

namespace kuvo {

class TKuvoObject;

// The object visitor: an object and the level of its folder.
using TNotifyOnTreeProcessKuvoObject = std::function<void(TKuvoObject* object, int32_t level)>;
// The folder visitor: a folder and its level (the start folder has the level
// given to Iterate, its sub-folders one more, and so on).
using TNotifyOnTreeProcessFolder = std::function<void(IFolder* folder, int32_t level)>;

class TKuvoTypeTreeIterator {
 public:
  // No visitors yet; `include_hidden` also visits the hidden objects.
  explicit TKuvoTypeTreeIterator(bool include_hidden = false) : include_hidden_(include_hidden) {}
  ~TKuvoTypeTreeIterator() = default;
  TKuvoTypeTreeIterator(const TKuvoTypeTreeIterator&) = delete;
  TKuvoTypeTreeIterator& operator=(const TKuvoTypeTreeIterator&) = delete;

  void SetOnFolder(TNotifyOnTreeProcessFolder on_folder) { on_folder_ = std::move(on_folder); }
  void SetOnObject(TNotifyOnTreeProcessKuvoObject on_object) { on_object_ = std::move(on_object); }

  // Walks from `folder` at `level`; a nil folder does nothing. The walk goes
  // on until everything is visited or a visitor stops it.
  void Iterate(IFolder* folder, int32_t level = 0);

  // Called by a visitor: the walk ends after the current call.
  void Stop() { continue_ = false; }
  bool GetContinue() const { return continue_; }
  bool IncludeHidden() const { return include_hidden_; }

 private:
  void Walk(IFolder* folder, int32_t level, std::unordered_set<IFolder*>& seen);

  bool continue_ = true;
  bool include_hidden_;
  TNotifyOnTreeProcessFolder on_folder_;
  TNotifyOnTreeProcessKuvoObject on_object_;
};

}  // namespace kuvo
