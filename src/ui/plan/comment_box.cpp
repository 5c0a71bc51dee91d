#include "ui/plan/comment_box.h"

#include "foundation/program_settings.h"
#include "model/plans/plan.h"
#include "model/plans/plan_comment.h"
#include "ui/plan/box_painting.h"
#include "ui/plan/plan_control.h"

namespace kuvo {

namespace {

TComment* NewComment(TPlan& plan) {
  TPlan2* owner = plan.BasicP();
  if (owner == nullptr) return nullptr;
  auto comment = std::make_unique<TComment>(owner);
  comment->SetFontColor(TKuvoSettings::Instance().DefPlanCmntFont.Color);
  return owner->AddComment(std::move(comment));
}

}  // namespace

TKommentar* TKommentar::Create(TPlan& plan, TComment* comment) {
  return plan.AdoptElement(std::make_unique<TKommentar>(plan, comment));
}

TKommentar::TKommentar(TPlan& plan, TComment* comment)
    : TKuvoPlanControl(plan, comment != nullptr ? comment : NewComment(plan)),
      FComment(static_cast<TComment*>(ModelObject())) {
  UpdateBounds();
}

void TKommentar::Assign(const TKommentar& source) {
  if (FComment == nullptr || source.FComment == nullptr) return;
  FComment->SetText(source.FComment->GetText());
  FComment->SetColor(source.FComment->GetColor());
  FComment->SetFontColor(source.FComment->GetFontColor());
  SetTopLeft(source.GetTopLeft());
  SetBottomRight(source.GetBottomRight());
  FComment->SetFramed(source.FComment->IsFramed());
  SetBounds(Left, Top, source.Width, source.Height);
}

TPoint TKommentar::GetTopLeft() const {
  if (FComment == nullptr) return {};
  return {FComment->GetLeft(), FComment->GetTop()};
}

void TKommentar::SetTopLeft(TPoint p) {
  if (FComment != nullptr) FComment->SetBox(p.X, p.Y, FComment->GetRight(), FComment->GetBottom());
}

TPoint TKommentar::GetBottomRight() const {
  if (FComment == nullptr) return {};
  return {FComment->GetRight(), FComment->GetBottom()};
}

void TKommentar::SetBottomRight(TPoint p) {
  if (FComment != nullptr) FComment->SetBox(FComment->GetLeft(), FComment->GetTop(), p.X, p.Y);
}

void TKommentar::DrawTo(TCanvas& canvas) { DrawCommentBox(*this, canvas, PaintingOwnCanvas()); }

}  // namespace kuvo
