#include "ui/common/kuvo_edit.h"

#include <algorithm>

namespace kuvo {
namespace {

int32_t IndentText(const TImageList* images, int32_t index) {
  return images != nullptr && images->HasImage(index) ? images->Width + 2 : 0;
}

}  // namespace

void TKuvoEdit::SetImageIndexL(int32_t index) {
  image_index_l_ = index;
  UpdateTextRect();
}

void TKuvoEdit::SetImageIndexR(int32_t index) {
  image_index_r_ = index;
  UpdateTextRect();
}

void TKuvoEdit::SetImagesL(const TImageList* images) {
  images_l_ = images;
  UpdateTextRect();
}

void TKuvoEdit::SetImagesR(const TImageList* images) {
  images_r_ = images;
  UpdateTextRect();
}

int32_t TKuvoEdit::IndentL() const { return IndentText(images_l_, image_index_l_); }
int32_t TKuvoEdit::IndentR() const { return IndentText(images_r_, image_index_r_); }

TRect TKuvoEdit::TextRect() const {
  TRect rect{IndentL() + (Ctl3D ? 0 : 2), 0, Width() - IndentR() - (Ctl3D ? 0 : 2), Height()};
  if (rect.Right <= rect.Left) rect.Right = rect.Left + 1;
  return rect;
}

void TKuvoEdit::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  TFormControl::SetBounds(left, top, width, height);
  UpdateTextRect();
}

void TKuvoEdit::UpdateTextRect() {
  if (OnLayoutChanged) OnLayoutChanged(*this);
}

void TKuvoEdit::Paint(TCanvas& canvas) const {
  const bool left = images_l_ != nullptr && images_l_->HasImage(image_index_l_);
  const bool right = images_r_ != nullptr && images_r_->HasImage(image_index_r_);
  if (!left && !right) return;
  // Both lists draw once either side is valid; an index outside its list
  // draws nothing.
  if (images_l_ != nullptr)
    canvas.DrawImage(TRect::Bounds(0, 0, images_l_->Width, images_l_->Height), *images_l_, image_index_l_);
  if (images_r_ != nullptr)
    canvas.DrawImage(TRect::Bounds(Width() - images_r_->Width - 1, 0, images_r_->Width, images_r_->Height),
                     *images_r_, image_index_r_);
}

TEditCursor TKuvoEdit::Cursor() const {
  if (mouse_x_ < 0 || mouse_x_ >= Width()) return TEditCursor::Text;
  if (mouse_x_ <= IndentL() && IndentL() > 0) return OnImageClickL ? TEditCursor::Hand : TEditCursor::Arrow;
  if (mouse_x_ > Width() - IndentR() && IndentR() > 0) return OnImageClickR ? TEditCursor::Hand : TEditCursor::Arrow;
  return TEditCursor::Text;
}

void TKuvoEdit::Click() {
  // The image takes the same pixels in the click as under the cursor.
  if (!ReadOnly && mouse_x_ >= 0 && mouse_x_ <= IndentL() && IndentL() > 0 && OnImageClickL) {
    OnImageClickL(*this);
    return;
  }
  if (!ReadOnly && mouse_x_ > Width() - IndentR() && IndentR() > 0 && OnImageClickR) {
    OnImageClickR(*this);
    return;
  }
  if (OnClick) OnClick(*this);
}

bool TKuvoEdit::KeyPress(char32_t key, TShiftState shift) {
  if (key != U'\r') return true;
  if (!shift.Ctrl && OnKeyPress) {
    char32_t enter = U'\r';
    OnKeyPress(*this, enter);
  }
  return false;
}

}  // namespace kuvo
