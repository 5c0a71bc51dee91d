// The busy cursor that cannot be left behind, and the user-interface helpers
// that make sense without a window system (picture classes by file
// extension and the picture-file check).
//
// Code that starts a long operation asks for a cursor (BusyCursor, or
// PushCursor with another cursor) and keeps the returned guard while it
// works. Restoring the guard, or dropping the last reference to it, brings
// back the cursor that was shown before. Guards stand on one process-wide
// stack, so guards released in any order still leave the right cursor: a
// guard released while newer ones are alive changes nothing visible; when
// the newer ones are released, the stack unwinds through every released
// guard and ends on the cursor shown before the oldest of them.
//
// The cursor itself is the screen's, reached through IScreenCursor, which the
// user interface registers. Headless (nothing registered) the screen cursor
// reads as crDefault and setting it does nothing; the stack works the same.
//
// Threads: main (user-interface) thread only; nothing here is locked.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/errors.h"
#include "foundation/service_slot.h"

namespace kuvo {

// ---- The screen cursor ----

// A cursor identifier as the user interface numbers them (signed 16 bits).
using TCursor = int16_t;
inline constexpr TCursor crDefault = 0;
inline constexpr TCursor crHourGlass = -11;

class IScreenCursor {
 public:
  virtual TCursor GetCursor() const = 0;
  virtual void SetCursor(TCursor cursor) = 0;

 protected:
  virtual ~IScreenCursor() = default;
};

// The registration point (service_slot.h: the slot does not own the screen).
TServiceSlot<IScreenCursor>& ScreenCursorSlot();
IScreenCursor* RegisterScreenCursor(IScreenCursor* screen);
// The registered screen's cursor; crDefault headless.
TCursor GetScreenCursor();
// Sets the registered screen's cursor; nothing headless.
void SetScreenCursor(TCursor cursor);

// ---- Guards and the cursor stack ----

class ICursor {
 public:
  virtual ~ICursor() = default;
  // Brings back the cursor shown before the guard; does nothing when called
  // again.
  virtual void Restore() = 0;
};

class ICursorStackItem : public ICursor {
 public:
  // True from creation until Restore.
  virtual bool IsActive() const = 0;
  // The screen cursor when the item was made.
  virtual TCursor GetPreviousCursor() const = 0;
};

// What callers hold. Shared like the reference-counted guard it stands for:
// the cursor comes back on Restore or when the last copy is dropped.
using TCursorGuard = std::shared_ptr<ICursor>;

// One entry of the stack. Restoring it (or destroying it while active) sets
// its own cursor back to the previous one, marks it inactive and runs its
// on-restore procedure, which the stack sets when it takes the item.
class TCursorStackItem final : public ICursorStackItem {
 public:
  TCursorStackItem(TCursor previous, TCursor cursor) : previous_(previous), cursor_(cursor) {}
  ~TCursorStackItem() override;
  TCursorStackItem(const TCursorStackItem&) = delete;
  TCursorStackItem& operator=(const TCursorStackItem&) = delete;

  void Restore() override;
  bool IsActive() const override { return active_; }
  TCursor GetPreviousCursor() const override { return previous_; }
  // The cursor the item shows; its previous cursor once restored.
  TCursor GetItemCursor() const { return cursor_; }
  void SetOnRestore(std::function<void()> on_restore) { on_restore_ = std::move(on_restore); }

 private:
  TCursor previous_;
  TCursor cursor_;
  bool active_ = true;
  std::function<void()> on_restore_;
};

// The guard handed to callers: restores its item once, then lets it go.
class TCursorSwitch final : public ICursor {
 public:
  explicit TCursorSwitch(std::shared_ptr<ICursor> item) : item_(std::move(item)) {}
  ~TCursorSwitch() override { Restore(); }
  TCursorSwitch(const TCursorSwitch&) = delete;
  TCursorSwitch& operator=(const TCursorSwitch&) = delete;

  void Restore() override;

 private:
  std::shared_ptr<ICursor> item_;
};

// A last-in-first-out stack of items; it holds a reference to each.
class TCursorStack {
 public:
  TCursorStack() = default;
  // Items still on the stack are let go without touching the screen.
  ~TCursorStack();
  TCursorStack(const TCursorStack&) = delete;
  TCursorStack& operator=(const TCursorStack&) = delete;

  // Pushes the item, makes its restore unwind this stack, and shows its
  // cursor when that differs from the screen's.
  void Add(const std::shared_ptr<TCursorStackItem>& item);
  bool IsEmpty() const { return items_.empty(); }
  size_t Count() const { return items_.size(); }

 private:
  // Pops restored items from the top, showing each one's previous cursor,
  // until an active item or the bottom is reached.
  void PopInactive();

  std::vector<std::shared_ptr<TCursorStackItem>> items_;
};

// The process-wide stack, created on first use, freed at program end.
TCursorStack& GetCursorStack();

// Stacks an item for `cursor` (showing it when the screen shows another) and
// returns its guard.
TCursorGuard PushCursor(TCursor cursor);
// PushCursor(crHourGlass).
TCursorGuard BusyCursor();

// ---- Pictures by file extension ----

// The picture classes of the user interface that the helpers name.
enum class TGraphicClass : uint8_t {
  None = 0,
  JPEGImage,  // "jpeg", "jpg"
  PngImage,   // "png"
  GIFImage,   // "gif"
  Metafile,   // "wmf", "emf"
  Bitmap,     // "bmp"
  Icon,       // "ico"
  WICImage,   // "tiff", "tif"
};

// The class's name ("TPngImage"); empty for None.
std::string_view GraphicClassName(TGraphicClass kind);

// The picture class for a file extension, with or without its leading "."
// and in any case; None for any other extension.
TGraphicClass GetGraphicClassForExt(std::string_view ext);

// A picture that cannot be made or loaded.
KUVO_DECLARE_EXCEPTION(EInvalidGraphic, Exception);

// A picture as this program holds one: its class and the bytes of the file
// it was loaded from. Decoding and drawing belong to the user interface;
// loading checks that the bytes begin the way a file of the class does.
class TGraphic {
 public:
  explicit TGraphic(TGraphicClass kind) : kind_(kind) {}

  TGraphicClass GetClass() const { return kind_; }
  bool Empty() const { return data_.empty(); }
  const std::vector<uint8_t>& Data() const { return data_; }

  // Reads the file (a stored path text). EFOpenError when it cannot be
  // opened; EInvalidGraphic "File "%s" is not a valid %s picture" (file
  // name, class name) when its bytes are not those of the class, and then
  // the picture stays as it was.
  void LoadFromFile(const std::string& file_name);

 private:
  TGraphicClass kind_;
  std::vector<uint8_t> data_;
};

// A new, empty picture of the class for the extension, owned by the caller;
// EInvalidGraphic "Unknown picture file extension (.%s)" with the extension
// as given (its dot included) when it has no class.
std::unique_ptr<TGraphic> CreateGraphicForExt(std::string_view ext);

// True when the file exists, its extension has a picture class and a picture
// of that class loads it; every failure answers false.
bool IsValidPictureFile(const std::string& file_name);

}  // namespace kuvo
