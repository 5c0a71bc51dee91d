#include "ui/qt/kuvo_grid_widget.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPixmap>
#include <QScrollBar>
#include <QSlider>
#include <QToolButton>
#include <QToolTip>

#include <utility>

#include "ui/qt/painter_canvas.h"
#include "ui/qt/qt_images.h"

namespace kuvo {
namespace {

TShiftState ShiftOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons = Qt::NoButton) {
  TShiftState shift;
  shift.Shift = (modifiers & Qt::ShiftModifier) != 0;
  shift.Ctrl = (modifiers & Qt::ControlModifier) != 0;
  shift.Alt = (modifiers & Qt::AltModifier) != 0;
  shift.Left = (buttons & Qt::LeftButton) != 0;
  shift.Right = (buttons & Qt::RightButton) != 0;
  return shift;
}

// The virtual-key number of a Qt key; 0 for keys the controls ignore.
uint16_t KeyOf(int key) {
  switch (key) {
    case Qt::Key_Backspace:
      return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return VK_RETURN;
    case Qt::Key_Escape:
      return VK_ESCAPE;
    case Qt::Key_Space:
      return VK_SPACE;
    case Qt::Key_PageUp:
      return VK_PRIOR;
    case Qt::Key_PageDown:
      return VK_NEXT;
    case Qt::Key_End:
      return VK_END;
    case Qt::Key_Home:
      return VK_HOME;
    case Qt::Key_Left:
      return VK_LEFT;
    case Qt::Key_Up:
      return VK_UP;
    case Qt::Key_Right:
      return VK_RIGHT;
    case Qt::Key_Down:
      return VK_DOWN;
    case Qt::Key_Insert:
      return VK_INSERT;
    case Qt::Key_Delete:
      return VK_DELETE;
    case Qt::Key_F2:
      return VK_F2;
    default:
      if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return static_cast<uint16_t>(key);
      return 0;
  }
}

// The character a key press types, as the controls see characters: Enter,
// Escape and Tab as control characters, Ctrl+C as 3; 0 when it types none
// (the other Ctrl combinations are the toolkit edit's shortcuts).
char32_t CharOf(const QKeyEvent& event) {
  switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return U'\r';
    case Qt::Key_Escape:
      return U'\x1b';
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return U'\t';
    default:
      break;
  }
  if ((event.modifiers() & Qt::ControlModifier) != 0) return event.key() == Qt::Key_C ? U'\x03' : 0;
  const QString text = event.text();
  if (text.isEmpty()) return 0;
  const char32_t c = text.toUcs4().value(0);
  return c >= U' ' && c != 0x7F ? c : 0;
}

TMouseButton ButtonOf(Qt::MouseButton button) {
  switch (button) {
    case Qt::RightButton:
      return TMouseButton::Right;
    case Qt::MiddleButton:
      return TMouseButton::Middle;
    default:
      return TMouseButton::Left;
  }
}

// Code-point positions of the grid's editor and the UTF-16 positions of
// QLineEdit, both ways.
int ToQtPosition(const QString& text, int32_t code_points) {
  int pos = 0;
  for (int32_t i = 0; i < code_points && pos < text.size(); ++i) pos += text.at(pos).isHighSurrogate() ? 2 : 1;
  return std::min(pos, static_cast<int>(text.size()));
}

int32_t FromQtPosition(const QString& text, int pos) {
  int32_t count = 0;
  for (int i = 0; i < pos && i < text.size(); ++i)
    if (!text.at(i).isLowSurrogate()) ++count;
  return count;
}

QRect ToQRect(const TRect& rect) { return QRect(rect.Left, rect.Top, rect.Width(), rect.Height()); }

}  // namespace

TKuvoGridWidget::TKuvoGridWidget(TKuvoGrid& grid, QWidget* parent)
    : QAbstractScrollArea(parent),
      grid_(grid),
      editor_(new QLineEdit(viewport())),
      slider_(new QSlider(Qt::Horizontal, viewport())),
      button_(new QToolButton(viewport())) {
  setObjectName(ToQString(grid.Name));
  setProperty("kuvoControl", QVariant::fromValue<void*>(static_cast<TFormControl*>(&grid)));
  setFrameShape(QFrame::NoFrame);
  // The grid takes the focus itself when a press says so (Sync), so that a
  // press sees whether the grid had the focus before it.
  setFocusPolicy(Qt::TabFocus);
  viewport()->setMouseTracking(false);
  // The editor and slider take the focus when the grid says so, never by
  // Tab: they are no tab stops.
  editor_->setFrame(false);
  editor_->setFocusPolicy(Qt::ClickFocus);
  editor_->hide();
  slider_->hide();
  slider_->setTickPosition(QSlider::NoTicks);
  slider_->setAutoFillBackground(true);
  slider_->setFocusPolicy(Qt::ClickFocus);
  slider_->setToolTip(ToQString(TKuvoTrackBar::Hint()));
  button_->hide();
  button_->setFocusPolicy(Qt::NoFocus);
  for (QWidget* child : {static_cast<QWidget*>(editor_), static_cast<QWidget*>(slider_)})
    child->installEventFilter(this);

  connect(editor_, &QLineEdit::textEdited, this, [this] { PullEditorState(); });
  connect(editor_, &QLineEdit::cursorPositionChanged, this, [this] { PullEditorState(); });
  connect(editor_, &QLineEdit::selectionChanged, this, [this] { PullEditorState(); });
  connect(slider_, &QSlider::valueChanged, this, [this](int value) {
    if (syncing_) return;
    grid_.Slider().SetPosition(value);
    const std::string hint = grid_.Slider().PositionHint();
    if (!hint.empty() && slider_->isSliderDown())
      QToolTip::showText(slider_->mapToGlobal(QPoint(slider_->width() / 2, -20)), ToQString(hint), slider_);
    Sync();
  });
  connect(button_, &QToolButton::released, this, [this] {
    grid_.ShowAssistant();
    Sync();
  });

  grid_.OnRepaint = [this] { viewport()->update(); };
  grid_.OnCopyText = [](const std::string& text) { QApplication::clipboard()->setText(ToQString(text)); };
  grid_.OnBeep = [] { QApplication::beep(); };
  // The next control in the window's tab order, counted from the grid.
  grid_.OnFocusNextControl = [this](bool forward) {
    const bool was_syncing = std::exchange(syncing_, true);
    setFocus(Qt::OtherFocusReason);
    syncing_ = was_syncing;
    focusNextPrevChild(forward);
  };
  setGeometry(grid.Left(), grid.Top(), grid.Width(), grid.Height());
  Sync();
}

TKuvoGridWidget::~TKuvoGridWidget() {
  grid_.OnRepaint = nullptr;
  grid_.OnCopyText = nullptr;
  grid_.OnBeep = nullptr;
  grid_.OnFocusNextControl = nullptr;
}

// ---- Showing the grid's state ----

void TKuvoGridWidget::SyncScrollBars() {
  QScrollBar* vertical = verticalScrollBar();
  vertical->setRange(grid_.FixedRows, std::max(grid_.FixedRows, grid_.MaxTopRow()));
  vertical->setPageStep(grid_.VisibleRowCount());
  vertical->setValue(grid_.TopRow());
  QScrollBar* horizontal = horizontalScrollBar();
  horizontal->setRange(grid_.FixedCols, std::max(grid_.FixedCols, grid_.MaxLeftCol()));
  horizontal->setPageStep(std::max(grid_.VisibleColCount(), 1));
  horizontal->setValue(grid_.LeftCol());
}

bool TKuvoGridWidget::FocusInside() const {
  QWidget* focused = QApplication::focusWidget();
  return focused == nullptr || focused == this || isAncestorOf(focused);
}

void TKuvoGridWidget::Sync() {
  if (syncing_) return;
  syncing_ = true;
  const bool inside = FocusInside();
  // With the focus elsewhere in the window the grid hears where it is, so
  // that a later return to the grid is seen as one.
  if (!inside) grid_.Focus = FocusTarget(QApplication::focusWidget());
  // The grid takes the focus before a focused child hides, so that the
  // focus does not wander off to another control of the window.
  if (inside && grid_.Focus == TGridFocus::Grid && QApplication::focusWidget() != this)
    setFocus(Qt::OtherFocusReason);
  if (grid_.ClientWidth() != viewport()->width() || grid_.ClientHeight() != viewport()->height())
    grid_.SetClientSize(viewport()->width(), viewport()->height());
  grid_.LayoutChanged();
  SyncScrollBars();

  TKuvoGridEdit& edit = grid_.Editor();
  if (edit.Visible) {
    editor_->setGeometry(ToQRect(edit.Bounds));
    const QString text = ToQString(edit.Text);
    if (editor_->text() != text) editor_->setText(text);
    const int start = ToQtPosition(text, edit.SelStart);
    const int end = ToQtPosition(text, edit.SelStart + edit.SelLength);
    // The caret sits where the selection ends that the edit was given.
    if (end > start)
      editor_->setSelection(start, end - start);
    else
      editor_->setCursorPosition(start);
  }
  editor_->setVisible(edit.Visible);

  TKuvoTrackBar& slider = grid_.Slider();
  if (slider.Visible) {
    slider_->setGeometry(ToQRect(slider.Bounds));
    slider_->setRange(slider.Min(), slider.Max());
    slider_->setSingleStep(std::max(slider.LineSize, 1));
    slider_->setPageStep(std::max(slider.Frequency(), 1));
    slider_->setValue(slider.Position());
  }
  slider_->setVisible(slider.Visible);

  if (grid_.AssistantButton.Visible) {
    button_->setGeometry(ToQRect(grid_.AssistantButton.Bounds));
    button_->setText(ToQString(grid_.AssistantCaption));
    button_->setIcon(grid_.AssistantGlyph.Width > 0 ? QIcon(QPixmap::fromImage(ToQImage(grid_.AssistantGlyph)))
                                                    : QIcon());
    button_->raise();
  }
  button_->setVisible(grid_.AssistantButton.Visible);
  SyncAssistantControl();
  if (inside) ApplyFocus();
  viewport()->update();
  syncing_ = false;
}

void TKuvoGridWidget::SyncAssistantControl() {
  TFormControl* control = grid_.AssistantControl();
  if (control == nullptr || window() == nullptr) return;
  for (QWidget* widget : window()->findChildren<QWidget*>()) {
    if (widget->property("kuvoControl").value<void*>() != control) continue;
    if (assistant_widget_ != widget) {
      if (assistant_widget_) assistant_widget_->removeEventFilter(this);
      assistant_widget_ = widget;
      widget->installEventFilter(this);
    }
    widget->setGeometry(control->Left(), control->Top(), control->Width(), control->Height());
    widget->setVisible(control->Visible);
    if (control->Visible) widget->raise();
    if (control->Visible && grid_.Focus == TGridFocus::AssistantControl && !widget->hasFocus())
      widget->setFocus(Qt::OtherFocusReason);
    return;
  }
}

void TKuvoGridWidget::ApplyFocus() {
  QWidget* focused = QApplication::focusWidget();
  switch (grid_.Focus) {
    case TGridFocus::Grid:
      if (focused != this) setFocus(Qt::OtherFocusReason);
      break;
    case TGridFocus::Editor:
      if (editor_->isVisible() && focused != editor_) editor_->setFocus(Qt::OtherFocusReason);
      break;
    case TGridFocus::Slider:
      if (slider_->isVisible() && focused != slider_) slider_->setFocus(Qt::OtherFocusReason);
      break;
    default:
      break;
  }
}

void TKuvoGridWidget::PullEditorState() {
  if (syncing_ || !editor_->isVisible()) return;
  const QString text = editor_->text();
  int start = editor_->cursorPosition();
  int length = 0;
  if (editor_->hasSelectedText()) {
    start = editor_->selectionStart();
    length = static_cast<int>(editor_->selectedText().size());
  }
  const int32_t sel_start = FromQtPosition(text, start);
  grid_.Editor().SetEditState(FromQString(text), sel_start, FromQtPosition(text, start + length) - sel_start);
}

TGridFocus TKuvoGridWidget::FocusTarget(const QWidget* widget) const {
  if (widget == nullptr) return TGridFocus::Outside;
  if (widget == this || widget == viewport()) return TGridFocus::Grid;
  if (widget == editor_) return TGridFocus::Editor;
  if (widget == slider_) return TGridFocus::Slider;
  if (widget == button_) return TGridFocus::AssistantButton;
  TFormControl* assistant = grid_.AssistantControl();
  if (assistant != nullptr && widget->property("kuvoControl").value<void*>() == assistant)
    return TGridFocus::AssistantControl;
  return TGridFocus::Outside;
}

// ---- Painting and scrolling ----

void TKuvoGridWidget::paintEvent(QPaintEvent* event) {
  TPainterCanvas canvas(*viewport());
  canvas.Font.Name = FromQString(font().family());
  const QRect area = event->rect();
  grid_.Paint(canvas, {area.left(), area.top(), area.right() + 1, area.bottom() + 1});
}

void TKuvoGridWidget::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  grid_.SetClientSize(viewport()->width(), viewport()->height());
  Sync();
}

void TKuvoGridWidget::scrollContentsBy(int /*dx*/, int /*dy*/) {
  if (syncing_) return;
  grid_.SetTopRow(verticalScrollBar()->value());
  grid_.SetLeftCol(horizontalScrollBar()->value());
  Sync();
}

// ---- Keys ----

void TKuvoGridWidget::keyPressEvent(QKeyEvent* event) {
  const TShiftState shift = ShiftOf(event->modifiers());
  if (const uint16_t key = KeyOf(event->key())) grid_.KeyDown(key, shift);
  if (const char32_t c = CharOf(*event)) grid_.KeyPress(c);
  Sync();
  event->accept();
}

void TKuvoGridWidget::keyReleaseEvent(QKeyEvent* event) {
  if (event->isAutoRepeat()) return;
  if (const uint16_t key = KeyOf(event->key())) grid_.KeyUp(key, ShiftOf(event->modifiers()));
  Sync();
  event->accept();
}

bool TKuvoGridWidget::eventFilter(QObject* watched, QEvent* event) {
  if (watched == editor_) return EditorEvent(event);
  if (watched == slider_) return SliderEvent(event);
  if (watched == assistant_widget_ && event->type() == QEvent::FocusOut &&
      IsUsersFocusChange(static_cast<QFocusEvent&>(*event))) {
    // Closed when the user goes elsewhere, kept open for the grid's own
    // controls.
    if (FocusTarget(QApplication::focusWidget()) == TGridFocus::Outside) {
      grid_.CancelMode();
      SyncLater();
    }
    return false;
  }
  return QAbstractScrollArea::eventFilter(watched, event);
}

bool TKuvoGridWidget::EditorEvent(QEvent* event) {
  TKuvoGridEdit& edit = grid_.Editor();
  switch (event->type()) {
    case QEvent::KeyPress: {
      auto* key_event = static_cast<QKeyEvent*>(event);
      editor_keys_.insert(key_event->key());
      const TShiftState shift = ShiftOf(key_event->modifiers());
      const uint16_t key = KeyOf(key_event->key());
      const TKeyOutcome outcome = key != 0 ? edit.KeyDown(key, shift) : TKeyOutcome::Platform;
      if (outcome == TKeyOutcome::Used) {
        Sync();
        return true;
      }
      // Characters go through the grid's editor, which types them; the
      // rest (caret keys, Backspace, Delete, the edit's shortcuts) the
      // QLineEdit does itself, and its state is read back.
      const char32_t c = CharOf(*key_event);
      if (c != 0 && c != U'\x03') {
        if (edit.Visible) edit.KeyPress(c);
        Sync();
        return true;
      }
      if (outcome == TKeyOutcome::CharFollows) {
        Sync();
        return true;
      }
      return false;
    }
    case QEvent::KeyRelease: {
      auto* key_event = static_cast<QKeyEvent*>(event);
      if (key_event->isAutoRepeat()) return false;
      if (editor_keys_.erase(key_event->key()) == 0) return true;
      const uint16_t key = KeyOf(key_event->key());
      if (key == 0 || edit.KeyUp(key, ShiftOf(key_event->modifiers()))) return false;
      Sync();
      return true;
    }
    case QEvent::MouseButtonRelease:
      edit.Click();
      return false;
    case QEvent::FocusOut:
      ChildFocusOut(TGridFocus::Editor, editor_keys_, static_cast<QFocusEvent&>(*event));
      return false;
    default:
      return false;
  }
}

bool TKuvoGridWidget::IsUsersFocusChange(const QFocusEvent& event) const {
  const auto reason = event.reason();
  return !syncing_ && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

void TKuvoGridWidget::SyncLater() {
  // Not from inside a focus change: the focus may move again.
  QMetaObject::invokeMethod(this, [this] { Sync(); }, Qt::QueuedConnection);
}

void TKuvoGridWidget::ChildFocusOut(TGridFocus child, std::set<int>& keys, const QFocusEvent& event) {
  if (!IsUsersFocusChange(event)) return;
  keys.clear();
  grid_.EditorExit(child, FocusTarget(QApplication::focusWidget()));
  SyncLater();
}

bool TKuvoGridWidget::SliderEvent(QEvent* event) {
  TKuvoTrackBar& slider = grid_.Slider();
  switch (event->type()) {
    case QEvent::KeyPress: {
      auto* key_event = static_cast<QKeyEvent*>(event);
      slider_keys_.insert(key_event->key());
      const uint16_t key = KeyOf(key_event->key());
      if (key != 0 && slider.KeyDown(key, ShiftOf(key_event->modifiers())) == TKeyOutcome::Used) {
        Sync();
        return true;
      }
      return false;
    }
    case QEvent::KeyRelease: {
      auto* key_event = static_cast<QKeyEvent*>(event);
      if (slider_keys_.erase(key_event->key()) == 0) return true;
      const uint16_t key = KeyOf(key_event->key());
      return key != 0 && !slider.KeyUp(key);
    }
    case QEvent::MouseButtonRelease:
      // After the slider's own handling of the release.
      QMetaObject::invokeMethod(
          this,
          [this] {
            grid_.Slider().MouseUp();
            Sync();
          },
          Qt::QueuedConnection);
      return false;
    case QEvent::FocusOut:
      ChildFocusOut(TGridFocus::Slider, slider_keys_, static_cast<QFocusEvent&>(*event));
      return false;
    default:
      return false;
  }
}

// ---- Mouse ----

void TKuvoGridWidget::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  grid_.MouseDown(ButtonOf(event->button()), ShiftOf(event->modifiers(), event->buttons()), at.x(), at.y());
  Sync();
  event->accept();
}

void TKuvoGridWidget::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  grid_.MouseMove(ShiftOf(event->modifiers(), event->buttons()), at.x(), at.y());
  event->accept();
}

void TKuvoGridWidget::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  grid_.MouseUp(ButtonOf(event->button()), ShiftOf(event->modifiers(), event->buttons()), at.x(), at.y());
  Sync();
  event->accept();
}

void TKuvoGridWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  grid_.DblClick(ShiftOf(event->modifiers(), event->buttons()));
  Sync();
  event->accept();
}

// ---- Focus ----

void TKuvoGridWidget::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  // A focus the grid asked for itself it knows already.
  if (syncing_ || grid_.Focus == TGridFocus::Grid) return;
  grid_.FocusEnter();
  SyncLater();
}

void TKuvoGridWidget::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  if (!IsUsersFocusChange(*event)) return;
  grid_.FocusLeave(FocusTarget(QApplication::focusWidget()));
  SyncLater();
}

}  // namespace kuvo
