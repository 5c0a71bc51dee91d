#include "foundation/busy_cursor.h"

#include <array>
#include <cstring>
#include <utility>

#include "foundation/byte_stream.h"
#include "foundation/collation.h"
#include "foundation/file_utils.h"

namespace kuvo {

// ---- The screen cursor ----

TServiceSlot<IScreenCursor>& ScreenCursorSlot() {
  static TServiceSlot<IScreenCursor> slot;
  return slot;
}

IScreenCursor* RegisterScreenCursor(IScreenCursor* screen) { return ScreenCursorSlot().Register(screen); }

TCursor GetScreenCursor() {
  IScreenCursor* screen = ScreenCursorSlot().Get();
  return screen != nullptr ? screen->GetCursor() : crDefault;
}

void SetScreenCursor(TCursor cursor) {
  if (IScreenCursor* screen = ScreenCursorSlot().Get()) screen->SetCursor(cursor);
}

// ---- Guards and the cursor stack ----

TCursorStackItem::~TCursorStackItem() { Restore(); }

void TCursorStackItem::Restore() {
  if (!active_) return;
  cursor_ = previous_;
  active_ = false;
  // The procedure may drop the last stack reference to this item; keep it
  // alive only through the call, not through this object.
  if (on_restore_) {
    std::function<void()> on_restore = std::move(on_restore_);
    on_restore_ = nullptr;
    on_restore();
  }
}

void TCursorSwitch::Restore() {
  std::shared_ptr<ICursor> item = std::move(item_);
  item_.reset();
  if (item) item->Restore();
}

TCursorStack::~TCursorStack() {
  for (auto& item : items_) item->SetOnRestore(nullptr);
}

void TCursorStack::Add(const std::shared_ptr<TCursorStackItem>& item) {
  item->SetOnRestore([this] { PopInactive(); });
  items_.push_back(item);
  if (item->GetItemCursor() != GetScreenCursor()) SetScreenCursor(item->GetItemCursor());
}

void TCursorStack::PopInactive() {
  while (!items_.empty() && !items_.back()->IsActive()) {
    // Taken out before it may die, so that the vector is never changed
    // while an item's destructor runs.
    std::shared_ptr<TCursorStackItem> top = std::move(items_.back());
    items_.pop_back();
    if (top->GetPreviousCursor() != GetScreenCursor()) SetScreenCursor(top->GetPreviousCursor());
  }
}

TCursorStack& GetCursorStack() {
  static TCursorStack stack;
  return stack;
}

TCursorGuard PushCursor(TCursor cursor) {
  auto item = std::make_shared<TCursorStackItem>(GetScreenCursor(), cursor);
  GetCursorStack().Add(item);
  return std::make_shared<TCursorSwitch>(std::move(item));
}

TCursorGuard BusyCursor() { return PushCursor(crHourGlass); }

// ---- Pictures by file extension ----

namespace {

struct TExtClass {
  std::string_view Ext;
  TGraphicClass Class;
};

constexpr std::array<TExtClass, 10> kExtClasses = {{
    {"jpeg", TGraphicClass::JPEGImage},
    {"jpg", TGraphicClass::JPEGImage},
    {"png", TGraphicClass::PngImage},
    {"gif", TGraphicClass::GIFImage},
    {"wmf", TGraphicClass::Metafile},
    {"emf", TGraphicClass::Metafile},
    {"bmp", TGraphicClass::Bitmap},
    {"ico", TGraphicClass::Icon},
    {"tiff", TGraphicClass::WICImage},
    {"tif", TGraphicClass::WICImage},
}};

bool StartsWith(const std::vector<uint8_t>& data, std::string_view magic, size_t offset = 0) {
  return data.size() >= offset + magic.size() && std::memcmp(data.data() + offset, magic.data(), magic.size()) == 0;
}

uint16_t ReadWord16(const std::vector<uint8_t>& data, size_t offset) {
  return static_cast<uint16_t>(data[offset] | (data[offset + 1] << 8));
}

bool IsJpeg(const std::vector<uint8_t>& d) { return StartsWith(d, std::string_view("\xFF\xD8\xFF", 3)); }
bool IsPng(const std::vector<uint8_t>& d) { return StartsWith(d, std::string_view("\x89PNG\r\n\x1A\n", 8)); }
bool IsGif(const std::vector<uint8_t>& d) { return StartsWith(d, "GIF87a") || StartsWith(d, "GIF89a"); }
// The file header (14 bytes) and at least the size field of the info header.
bool IsBmp(const std::vector<uint8_t>& d) { return StartsWith(d, "BM") && d.size() >= 18; }
// Reserved 0, type 1 (icon), at least one image.
bool IsIcon(const std::vector<uint8_t>& d) {
  return StartsWith(d, std::string_view("\0\0\1\0", 4)) && d.size() >= 6 && ReadWord16(d, 4) > 0;
}
bool IsTiff(const std::vector<uint8_t>& d) {
  return StartsWith(d, std::string_view("II*\0", 4)) || StartsWith(d, std::string_view("MM\0*", 4));
}
// Enhanced metafile (header record 1 with " EMF" at 40), placeable metafile,
// or a plain Windows metafile (type 1 or 2, header of 9 words).
bool IsMetafile(const std::vector<uint8_t>& d) {
  if (StartsWith(d, std::string_view("\1\0\0\0", 4)) && StartsWith(d, " EMF", 40)) return true;
  if (StartsWith(d, std::string_view("\xD7\xCD\xC6\x9A", 4))) return true;
  return d.size() >= 18 && (ReadWord16(d, 0) == 1 || ReadWord16(d, 0) == 2) && ReadWord16(d, 2) == 9;
}

bool HasSignatureOf(TGraphicClass kind, const std::vector<uint8_t>& d) {
  switch (kind) {
    case TGraphicClass::JPEGImage:
      return IsJpeg(d);
    case TGraphicClass::PngImage:
      return IsPng(d);
    case TGraphicClass::GIFImage:
      return IsGif(d);
    case TGraphicClass::Metafile:
      return IsMetafile(d);
    case TGraphicClass::Bitmap:
      return IsBmp(d);
    case TGraphicClass::Icon:
      return IsIcon(d);
    case TGraphicClass::WICImage:
      // The imaging component decodes the common raster formats, not only TIFF.
      return IsTiff(d) || IsPng(d) || IsJpeg(d) || IsGif(d) || IsBmp(d) || IsIcon(d);
    case TGraphicClass::None:
      break;
  }
  return false;
}

}  // namespace

std::string_view GraphicClassName(TGraphicClass kind) {
  switch (kind) {
    case TGraphicClass::JPEGImage:
      return "TJPEGImage";
    case TGraphicClass::PngImage:
      return "TPngImage";
    case TGraphicClass::GIFImage:
      return "TGIFImage";
    case TGraphicClass::Metafile:
      return "TMetafile";
    case TGraphicClass::Bitmap:
      return "TBitmap";
    case TGraphicClass::Icon:
      return "TIcon";
    case TGraphicClass::WICImage:
      return "TWICImage";
    case TGraphicClass::None:
      break;
  }
  return {};
}

TGraphicClass GetGraphicClassForExt(std::string_view ext) {
  if (!ext.empty() && ext.front() == '.') ext.remove_prefix(1);
  const std::string lower = LowerCaseStr(ext);
  for (const TExtClass& entry : kExtClasses)
    if (entry.Ext == lower) return entry.Class;
  return TGraphicClass::None;
}

void TGraphic::LoadFromFile(const std::string& file_name) {
  TUNCFileStream stream(file_name, fmOpenRead);
  std::vector<uint8_t> data;
  uint8_t buffer[65536];
  for (size_t n; (n = stream.Read(buffer, sizeof buffer)) > 0;) data.insert(data.end(), buffer, buffer + n);
  if (!HasSignatureOf(kind_, data))
    throw EInvalidGraphic("File \"" + file_name + "\" is not a valid " + std::string(GraphicClassName(kind_)) +
                          " picture");
  data_ = std::move(data);
}

std::unique_ptr<TGraphic> CreateGraphicForExt(std::string_view ext) {
  const TGraphicClass kind = GetGraphicClassForExt(ext);
  if (kind == TGraphicClass::None) throw EInvalidGraphic("Unknown picture file extension (." + std::string(ext) + ")");
  return std::make_unique<TGraphic>(kind);
}

bool IsValidPictureFile(const std::string& file_name) {
  try {
    if (!FileExistsLong(file_name)) return false;
    const TGraphicClass kind = GetGraphicClassForExt(GetFileExt(file_name));
    if (kind == TGraphicClass::None) return false;
    TGraphic picture(kind);
    picture.LoadFromFile(file_name);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace kuvo
