// The ILCD review editing frame without its widgets: one panel per review of
// a process's review record (ilcd_validation.h) with the review type, the
// scope and quality grids, the two texts, the reviewers and the review
// report, plus "Add review". Every change goes at once into the record and,
// as the record's text, into the edited object's string property 36; the
// form is then marked modified. The frame also turns the reviews into
// tab-separated clipboard text and reads such text back.
//
// Changes from the behaviour the frame was first described with:
// - A text edit that changes only the letter case is stored like any other.
// - A paste writes the record's text into property 36 at once (and marks
//   the form modified), so that record and object never disagree.
//
// The Qt frame shows Panels() and forwards its events to the handlers here;
// what the frame needs of its form and of the program comes through
// IReviewFrameHost. Without a host the frame counts as editable and has no
// object.
//
// Ownership: the frame owns the record; the host and the object are not
// owned and must outlive the frame.
//
// Threads: the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "exchange/ilcd_validation.h"
#include "ui/common/form_controls.h"

namespace kuvo {

class TKuvoObject;

inline constexpr const char* kReviewDoubleEntryMessage = "Double entry is not allowed!";
inline constexpr const char* kReviewCaption = "Review";

class IReviewFrameHost {
 public:
  virtual ~IReviewFrameHost() = default;
  // The object the form edits; nil when it has none.
  virtual TKuvoObject* CurrentObject() = 0;
  virtual bool IsReadOnly() = 0;
  // Whether the current user may edit the object.
  virtual bool CanEdit(TKuvoObject* object) = 0;
  virtual void SetModified(bool modified) = 0;
  // The window administrator: opens an object; asks for a new or an
  // existing citation (nil when the user cancels).
  virtual void OpenObject(TKuvoObject* object) = 0;
  virtual TKuvoObject* CreateNewCitation() = 0;
  virtual TKuvoObject* SearchCitation() = 0;
};

class TILCDReviewFrame {
 public:
  enum TGridKind : uint8_t { gkScopes, gkQuality };
  static constexpr int32_t ScopeGridRows = 10;
  static constexpr int32_t QualityGridRows = 8;
  // Height of the button panel; the frame is as high as it without reviews.
  static constexpr int32_t ButtonPanelHeight = 50;

  struct TReviewerItem {
    std::string Text;
    TKuvoObject* Object = nullptr;  // nil for the last item, "Add"
  };
  // What one review's controls show.
  struct TReviewPanel {
    int32_t TypeIndex = kILCDNotReviewed;
    std::string Details;
    std::string OtherDetails;
    std::vector<TReviewerItem> Reviewers;
    int32_t SelectedReviewer = -1;
    std::string ReportText;
  };

  explicit TILCDReviewFrame(IReviewFrameHost* host = nullptr);
  ~TILCDReviewFrame();
  TILCDReviewFrame(const TILCDReviewFrame&) = delete;
  TILCDReviewFrame& operator=(const TILCDReviewFrame&) = delete;

  // The record to edit (the frame owns it); usually read from the object's
  // property 36 with version 1100.
  void SetValidation(std::unique_ptr<TILCDValidation> validation);
  TILCDValidation* Validation() const { return validation_.get(); }

  // ---- Panels ----

  void BuildReviewControls();
  const std::vector<TReviewPanel>& Panels() const { return panels_; }
  int32_t FrameHeight() const;
  std::string GetCaption() const { return kReviewCaption; }
  // Not read-only and the user may edit the object; true without a host.
  bool IsEditable() const;

  // ---- Grids ----

  // Column 0 empty; row 0 the headings; scope row r: scope r - 1 and its
  // method captions; quality row r: indicator r - 1 and its rating.
  std::string GetReviewCellText(TGridKind grid, int32_t review, int32_t column, int32_t row) const;
  // The drop-down editor of a value cell (column 2, row >= 1) while
  // editable: the scope grid's twelve methods with their check marks, the
  // quality grid's seven ratings with the current one. Empty otherwise.
  struct TCellEditor {
    std::vector<std::string> Items;
    std::vector<bool> Checked;  // scope grid
    int32_t ItemIndex = -1;     // quality grid
  };
  TCellEditor GetCellEditor(TGridKind grid, int32_t review, int32_t column, int32_t row) const;
  // The editors' choices written back.
  void SetScopeMethods(int32_t review, int32_t scope, TILCDMethods methods);
  void SetQualityValue(int32_t review, int32_t indicator, uint8_t value);

  // ---- Controls ----

  void ReviewTypeChange(int32_t review, int32_t item_index);
  // A text memo left (0 details, 1 other details) with its text.
  void MemoExit(int32_t review, int32_t which, const std::string& text);
  // A click into the reviewer list: with Ctrl on a user, the user opens;
  // otherwise (editable) a reviewer is added by an empty name, which adds
  // nobody until a chooser supplies names.
  void ReviewerListClick(int32_t review, int32_t item, bool ctrl);
  // Adds the user of that display name ("name [folder]") before "Add";
  // a user already listed gives the warning "Double entry is not allowed!".
  void AddReviewerByName(int32_t review, const std::string& name);
  void DeleteReviewer(int32_t review, int32_t item);
  void MoveReviewer(int32_t review, int32_t item, bool up);
  void ReviewerDetails(int32_t review, int32_t item);
  // The reviewer menu: "Add", "Delete", "Move up", "Move down" while
  // editable; "Details" always.
  std::vector<bool> ReviewerMenuEnabled() const;
  // The report edit left with its text: empty or a citation's name is
  // taken (true); a name of no citation is not (false: the form restores
  // the edit's text).
  bool ReportExit(int32_t review, const std::string& text);
  void NewReport(int32_t review);
  void SearchReport(int32_t review);

  void AddReview();
  void DeleteReview(int32_t review);

  // ---- Clipboard ----

  std::string ReviewsToText() const;
  // Checks (apply false) or applies a clipboard text; true when every
  // review was read completely. Applying empties the record and the
  // object's reviewer and report lists first; reviews read before a fault
  // stay.
  bool ParseReviewText(const std::string& text, bool apply);
  bool PasteReviewText(const std::string& text) { return ParseReviewText(text, true); }

 private:
  TILCDReview* Review(int32_t index) const;
  TKuvoObject* Object() const;
  void StoreValidationText();
  void SetReport(int32_t review, TKuvoObject* citation);
  void TakeChosenReport(int32_t review, TKuvoObject* citation);

  IReviewFrameHost* host_;
  std::unique_ptr<TILCDValidation> validation_;
  std::vector<TReviewPanel> panels_;
};

// The frame as a control of an editor form: the form's field description
// copies its reviews with Copy all and checks and pastes them with Insert
// total.
class TILCDReviewFrameControl : public TReviewFrameControl {
 public:
  TILCDReviewFrameControl(std::string name, IReviewFrameHost* host)
      : TReviewFrameControl(std::move(name)), Frame(host) {}
  std::string ClassName() const override { return "TfrILCDValidation"; }
  std::string GetCaption() const override { return Frame.GetCaption(); }
  std::string ReviewsToText() const override { return Frame.ReviewsToText(); }
  bool ParseReviewText(const std::string& text, bool apply) override { return Frame.ParseReviewText(text, apply); }
  void BuildReviewControls() override { Frame.BuildReviewControls(); }

  TILCDReviewFrame Frame;
};

}  // namespace kuvo
