// Pictures of windows: a widget rendered offscreen into an image or a PNG
// file, so that a person can look at what a test built. Works under the
// offscreen platform (QT_QPA_PLATFORM=offscreen) as on a screen.
//
// Threads: the Qt main thread.
#pragma once

#include <QImage>
#include <QWidget>

#include <string>

namespace kuvo {

// The widget as it would appear, its layout settled first; the widget need
// not be shown.
QImage RenderWidget(QWidget& widget);

// RenderWidget written as a PNG file to `file_name`, its folders created
// first. False when the file cannot be written.
bool SaveWidgetPicture(QWidget& widget, const std::string& file_name);

}  // namespace kuvo
