#include "ui/qt/widget_picture.h"

#include <QDir>
#include <QFileInfo>
#include <QLayout>

#include "ui/qt/painter_canvas.h"

namespace kuvo {

QImage RenderWidget(QWidget& widget) {
  widget.ensurePolished();
  if (QLayout* layout = widget.layout(); layout != nullptr) layout->activate();
  // A window nobody sized yet gets the size its layout asks for.
  if (!widget.testAttribute(Qt::WA_Resized)) widget.adjustSize();
  return widget.grab().toImage();
}

bool SaveWidgetPicture(QWidget& widget, const std::string& file_name) {
  const QString path = ToQString(file_name);
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
  return RenderWidget(widget).save(path, "PNG");
}

}  // namespace kuvo
