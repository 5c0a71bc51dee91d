// A canvas for the UI tests: measures text as the text-metrics canvas does
// and records every drawing call as one line of text.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "ui/common/canvas.h"

namespace kuvo::test {

class TRecordingCanvas : public TTextMetricsCanvas {
 public:
  std::vector<std::string> Calls;
  // The clip rectangle it reports (none by default); bitmaps it makes clip
  // to their size.
  TRect Clip{0, 0, 0, 0};
  TRect ClipRect() const override { return Clip; }

  // Fills record the brush colour too ("fill r c<colour>") while set.
  bool RecordFillColors = false;
  void FillRect(const TRect& r) override {
    Calls.push_back("fill " + Text(r) + (RecordFillColors ? " c" + std::to_string(Brush.Color) : ""));
  }
  void Rectangle(const TRect& r) override { Calls.push_back("rectangle " + Text(r)); }
  void FrameRect(const TRect& r) override { Calls.push_back("frame " + Text(r)); }
  void MoveTo(int32_t x, int32_t y) override { Calls.push_back("move " + Xy(x, y)); }
  void LineTo(int32_t x, int32_t y) override {
    Calls.push_back("line " + Xy(x, y) + (Pen.Style == TPenStyle::Dot ? " dotted" : ""));
  }
  void Polygon(std::span<const TPoint> points) override { Calls.push_back("polygon" + Points(points) + Paint()); }
  void Polyline(std::span<const TPoint> points) override { Calls.push_back("polyline" + Points(points) + Paint()); }
  void Pie(const TRect& r, int32_t start, int32_t span) override {
    Calls.push_back("pie " + Text(r) + " " + std::to_string(start) + "+" + std::to_string(span) + Paint());
  }
  void TextOut(int32_t x, int32_t y, const std::string& text) override {
    Calls.push_back("text " + Xy(x, y) + " " + text);
  }
  void TextRect(const TRect&, int32_t x, int32_t y, const std::string& text) override {
    Calls.push_back("text " + Xy(x, y) + " " + text);
  }
  void GradientFillRect(const TRect& r, TColor top, TColor bottom, int32_t radius) override {
    Calls.push_back("gradient " + Text(r) + " " + std::to_string(top) + ">" + std::to_string(bottom) + " r" +
                    std::to_string(radius));
  }
  void SetPixel(int32_t x, int32_t y, TColor color) override {
    Calls.push_back("pixel " + Xy(x, y) + " c" + std::to_string(color));
  }
  void StretchDraw(const TRect& r, const TGraphic& picture) override {
    Calls.push_back("picture " + Text(r) + " " + std::to_string(picture.Data().size()));
  }
  void DrawImage(const TRect& r, const TImageList&, int32_t index) override {
    Calls.push_back("image " + std::to_string(index) + " " + Text(r));
  }
  // A recording canvas of its own; what it recorded shows up, indented,
  // when it is copied back.
  std::unique_ptr<TCanvas> CreateBitmap(int32_t width, int32_t height) override {
    Calls.push_back("bitmap " + std::to_string(width) + "x" + std::to_string(height));
    auto bitmap = std::make_unique<TRecordingCanvas>();
    bitmap->Font = Font;
    if (Clip.Right > Clip.Left) bitmap->Clip = {0, 0, width, height};
    return bitmap;
  }
  void StretchDrawHalftone(const TRect& target, TCanvas& source, const TRect& source_rect) override {
    Calls.push_back("halftone " + Text(target) + " from " + Text(source_rect));
    if (auto* recorded = dynamic_cast<TRecordingCanvas*>(&source))
      for (const std::string& call : recorded->Calls) Calls.push_back("  " + call);
  }
  // What another recording canvas recorded shows up, indented, after the copy.
  void CopyRect(const TRect& target, TCanvas& source, const TRect& source_rect) override {
    Calls.push_back("copy " + Text(target) + " from " + Text(source_rect) + (&source == this ? " self" : ""));
    if (auto* recorded = dynamic_cast<TRecordingCanvas*>(&source); recorded != nullptr && recorded != this)
      for (const std::string& call : recorded->Calls) Calls.push_back("  " + call);
  }
  // What the overlay recorded shows up, indented, after the blend.
  void BlendOverlay(const TRect& target, TCanvas& overlay, TColor transparent, uint8_t alpha) override {
    Calls.push_back("blend " + Text(target) + " c" + std::to_string(transparent) + " a" + std::to_string(alpha));
    if (auto* recorded = dynamic_cast<TRecordingCanvas*>(&overlay))
      for (const std::string& call : recorded->Calls) Calls.push_back("  " + call);
  }
  void Frame3D(const TRect& r, TColor top_left, TColor bottom_right, int32_t width) override {
    Calls.push_back("frame3d " + Text(r) + " " + std::to_string(top_left) + "/" + std::to_string(bottom_right) +
                    " w" + std::to_string(width));
  }
  // The recorded texts alone, in order.
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const std::string& call : Calls)
      if (call.rfind("text ", 0) == 0) texts.push_back(call.substr(call.find(' ', 5) + 1));
    return texts;
  }
  bool Drew(const std::string& prefix) const {
    for (const std::string& call : Calls)
      if (call.rfind(prefix, 0) == 0) return true;
    return false;
  }

 private:
  static std::string Xy(int32_t x, int32_t y) { return std::to_string(x) + "," + std::to_string(y); }
  static std::string Points(std::span<const TPoint> points) {
    std::string text;
    for (const TPoint& p : points) text += " " + Xy(p.X, p.Y);
    return text;
  }
  // Pen and brush of a shape: " pen <colour> brush <colour>", the brush
  // style added when it is not solid.
  std::string Paint() const {
    std::string text = " pen " + std::to_string(Pen.Color) + " brush " + std::to_string(Brush.Color);
    if (Brush.Style == TBrushStyle::Clear) text += " clear";
    if (Brush.Style == TBrushStyle::DiagCross) text += " hatched";
    return text;
  }
  static std::string Text(const TRect& r) {
    return Xy(r.Left, r.Top) + "-" + Xy(r.Right, r.Bottom);
  }
};

}  // namespace kuvo::test
