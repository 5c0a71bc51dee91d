// TKommentar: the box of one placed comment of a plan. Its model rectangle is
// the comment's; it is selected, moved and resized like a process box but
// has no connection handles and no hint.
//
// Ownership: the plan control owns the box (Create hands it over).
// Threads: the plan control's.
#pragma once

#include "ui/plan/plan_element_control.h"

namespace kuvo {

class TComment;

class TKommentar : public TKuvoPlanControl {
 public:
  // A box for the comment, handed to the plan control. Without a comment a
  // new one (rectangle (100,100)-(300,250), framed, font colour of the
  // settings) is added to the shown plan.
  static TKommentar* Create(TPlan& plan, TComment* comment);
  TKommentar(TPlan& plan, TComment* comment);

  TComment* BasicC() const { return FComment; }
  // Text, colours, rectangle and frame flag of another comment box; this
  // box takes its size.
  void Assign(const TKommentar& source);

  // Does not end a move; the mouse-down that comes with it is ignored.
  void DblClick() override { IgnoreNextMouseDown = true; }
  void DrawTo(TCanvas& canvas) override;
  TPoint GetTopLeft() const override;
  void SetTopLeft(TPoint p) override;
  TPoint GetBottomRight() const override;
  void SetBottomRight(TPoint p) override;

 private:
  TComment* FComment;
};

}  // namespace kuvo
