// A multi-line editor that tells when the user leaves it, as the forms'
// memos commit their text then.
//
// Threads: the Qt main thread.
#pragma once

#include <QPlainTextEdit>

#include <functional>

namespace kuvo {

class TMemoEdit : public QPlainTextEdit {
 public:
  using QPlainTextEdit::QPlainTextEdit;
  // Called after the editor has lost the focus.
  std::function<void()> OnLeave;

 protected:
  void focusOutEvent(QFocusEvent* event) override {
    QPlainTextEdit::focusOutEvent(event);
    if (OnLeave) OnLeave();
  }
};

}  // namespace kuvo
