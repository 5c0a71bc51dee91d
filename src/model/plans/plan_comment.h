// TComment: a framed text box drawn on a plan. It carries a colour, a font
// colour, a rectangle in plan co-ordinates (stored as left, top, width and
// height), the text (lines separated by CR LF) and a frame flag.
//
// Forms:
//   stream  the instance id line; "colour,font colour,left,top,width,
//           height,framed,line count"; the text lines (quoted as needed)
//           and, after a non-empty text, one empty line (the count is the
//           number of lines plus 1; 0 for an empty text);
//   row     xPlCmnt 367 plan, 368 instance, 369 colour, 370 font colour,
//           371 top, 372 left, 373 height, 374 width, 375 text, 376 framed;
//   JSON    "instanceId", "color", "fontColor", "left", "top", "width",
//           "height", "comment", "framed".
//
// Ownership: the plan owns its comments. Threads: the model's one thread.
#pragma once

#include <cstdint>
#include <string>

#include "model/plans/instance_object.h"

namespace kuvo {

inline constexpr int32_t kCommentDefaultColor = 0x80FFFF;

class TComment : public TInstanceObject {
 public:
  explicit TComment(TBasicPlan* plan);

  const std::string& GetText() const { return FText; }
  void SetText(std::string text) { FText = std::move(text); }
  int32_t GetColor() const { return FColor; }
  void SetColor(int32_t color) { FColor = color; }
  int32_t GetFontColor() const { return FFontColor; }
  void SetFontColor(int32_t color) { FFontColor = color; }
  int32_t GetLeft() const { return FLeft; }
  int32_t GetTop() const { return FTop; }
  int32_t GetRight() const { return FRight; }
  int32_t GetBottom() const { return FBottom; }
  void SetBox(int32_t left, int32_t top, int32_t right, int32_t bottom);
  bool IsFramed() const { return FFramed; }
  void SetFramed(bool framed) { FFramed = framed; }
  // Not placed on the drawing yet: all four corners -1.
  bool IsUnplaced() const { return FLeft == -1 && FTop == -1 && FRight == -1 && FBottom == -1; }
  bool IsTemporaryCopy() const { return FTemporaryCopy; }
  void SetTemporaryCopy(bool value) { FTemporaryCopy = value; }

  TKuvoRootObject* FindObjectByName(std::string_view name, std::span<const TObjectType> kinds) override;
  TInstanceKeyFieldIds GetKeyFieldIds() const override { return kCommentKeyFieldIds; }
  std::unique_ptr<TInstanceObject> CreateCopy(TBasicPlan* plan) const override;
  void Assign(const TInstanceObject* source) override;
  bool UsesObject(const TKuvoObject* object, int32_t mode) const override { return false; }
  void ReplaceObject(TKuvoObject* old_object, TKuvoObject* new_object, bool keep_states) override {}
  bool CollectReferencedObjects(std::vector<TKuvoObject*>& list, int32_t& sorted_count, bool with_references,
                                bool skip_process_links) override {
    return false;
  }
  bool ContainsText(std::string_view text, bool name_only) const override;
  void LoadFromDataSet(IDataSet& dataset) override;
  void SaveToDataSet(IDataSet& dataset) override;
  // The row's columns other than the key; the memo only when it changed.
  void WriteColumns(IDataSet& dataset) const;
  void WriteJSON(TJSONObjectSOAdapter& adapter) const override;
  void ReadJSON(TJSONObjectSOAdapter& adapter) override;
  void WriteToStream(TKuvoFileStream& stream) const override;
  void ReadFromStream(const std::string& first_line, TKuvoFileStream& stream) override;
  void CompareTo(const TInstanceObject& other, TKuvoChangeReport& report) const override;
  std::string GetKindCaption() const override { return "Comment"; }

 private:
  std::string FText;
  int32_t FColor = kCommentDefaultColor;
  int32_t FFontColor = 0;
  int32_t FLeft = 100;
  int32_t FTop = 100;
  int32_t FRight = 300;
  int32_t FBottom = 250;
  bool FFramed = true;
  bool FTemporaryCopy = false;
};

}  // namespace kuvo
