// TKuvoEdit: the single-line text field of the windows that can show a small
// image at its left end, at its right end, or both, and treats a click on
// either image as a button press (the left image typically the icon of the
// object the field names, the right one a "choose" button). The text stays
// editable between the two images.
//
// As a plain object it answers where the text may lie (TextRect), which
// cursor the mouse shows, what a click does, how Enter is typed, and paints
// the images; a window toolkit shows it as its own edit with those text
// margins. It is a form control (an edit), so forms hold it in their tree.
//
// ETestException is what the base form raises on its fixed key combination
// to try the program's error reporting.
//
// Ownership: the image lists are borrowed and must outlive the edit.
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "foundation/errors.h"
#include "ui/common/canvas.h"
#include "ui/common/form_controls.h"
#include "ui/common/input_events.h"

namespace kuvo {

// Its message is always "Test Exception".
class ETestException : public Exception {
 public:
  ETestException() : Exception("Test Exception") {}
};

// The mouse cursor an edit shows over a point.
enum class TEditCursor : uint8_t { Text, Arrow, Hand };

class TKuvoEdit : public TFormControl {
 public:
  explicit TKuvoEdit(std::string name) : TFormControl(TControlKind::Edit, std::move(name)) {}

  // ---- The images ----
  int32_t ImageIndexL() const { return image_index_l_; }
  int32_t ImageIndexR() const { return image_index_r_; }
  const TImageList* ImagesL() const { return images_l_; }
  const TImageList* ImagesR() const { return images_r_; }
  // Each setter stores the value (even an unchanged one), lays the text out
  // anew and repaints.
  void SetImageIndexL(int32_t index);
  void SetImageIndexR(int32_t index);
  void SetImagesL(const TImageList* images);
  void SetImagesR(const TImageList* images);
  // The image's width + 2 when its list is set and holds the index; else 0.
  int32_t IndentL() const;
  int32_t IndentR() const;

  // ---- Layout ----
  bool Ctl3D = true;
  // The area the text lies in (client pixels): from IndentL (+ 2 without
  // Ctl3D) to the client width less IndentR (less 2 without Ctl3D), the
  // client's full height; at least one pixel wide.
  TRect TextRect() const;
  void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) override;

  // ---- Painting: the images over what the edit painted ----
  void Paint(TCanvas& canvas) const;

  // ---- Mouse and keys ----
  // The mouse point of the last hit test (client pixels).
  void MouseAt(int32_t x, int32_t y) { mouse_x_ = x; }
  TEditCursor Cursor() const;
  // The click step: an image with a handler runs it (not in a read-only
  // edit); anything else is an ordinary click.
  void Click();
  // A typed character. Enter types no line break: with Ctrl it is dropped,
  // without it OnKeyPress hears it. Answers whether the toolkit's edit
  // should still handle the character.
  bool KeyPress(char32_t key, TShiftState shift);

  std::function<void(TKuvoEdit&)> OnImageClickL;
  std::function<void(TKuvoEdit&)> OnImageClickR;
  std::function<void(TKuvoEdit&)> OnClick;
  std::function<void(TKuvoEdit&, char32_t& key)> OnKeyPress;
  // The text area or the images changed (the toolkit lays the text out
  // anew and repaints).
  std::function<void(TKuvoEdit&)> OnLayoutChanged;

 private:
  void UpdateTextRect();
  int32_t image_index_l_ = -1;
  int32_t image_index_r_ = -1;
  const TImageList* images_l_ = nullptr;
  const TImageList* images_r_ = nullptr;
  int32_t mouse_x_ = -1;
};

}  // namespace kuvo
