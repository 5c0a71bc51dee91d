#include "ui/common/clipboard.h"

namespace kuvo {
namespace {

class TMemoryClipboard final : public IClipboard {
 public:
  bool HasData() const override { return has_data_; }
  std::string GetText() const override { return text_; }
  void SetText(const std::string& text) override {
    text_ = text;
    has_data_ = true;
  }
  void Beep() override {}

 private:
  std::string text_;
  bool has_data_ = false;
};

}  // namespace

TServiceSlot<IClipboard>& ClipboardSlot() {
  static TServiceSlot<IClipboard> slot;
  return slot;
}

IClipboard& GetClipboard() {
  if (IClipboard* registered = ClipboardSlot().Get()) return *registered;
  static TMemoryClipboard memory;
  return memory;
}

}  // namespace kuvo
