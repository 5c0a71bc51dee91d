// kuvo-draw-images: draws the program's own image strips (the PNG resources
// of the image lists) into a folder, by default src/ui/qt/images. The strips
// are kept in the repository; run this after changing a picture here:
//   build/asan/apps/kuvo_images/kuvo-draw-images src/ui/qt/images
//
// Every picture is drawn on a 16-unit grid scaled to the cell size, so the
// button glyphs come out the same at 16, 24 and 32 pixels. The bottom-left
// pixel of every cell stays transparent: it is the cell's transparent colour.
#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

using TDraw = std::function<void(QPainter&, int index)>;

const QColor kOutline(40, 40, 40);

void Pen(QPainter& p, const QColor& c, double w = 1.0) { p.setPen(QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin)); }

// A page with a folded corner.
void Page(QPainter& p, const QColor& fill) {
  Pen(p, kOutline);
  p.setBrush(fill);
  p.drawPolygon(QPolygonF({{3.5, 1.5}, {10, 1.5}, {12.5, 4}, {12.5, 14.5}, {3.5, 14.5}}));
  p.drawPolyline(QPolygonF({{10, 1.5}, {10, 4}, {12.5, 4}}));
}

void Folder(QPainter& p, bool open) {
  Pen(p, QColor(150, 110, 20));
  p.setBrush(QColor(245, 200, 80));
  p.drawPolygon(QPolygonF({{1.5, 3.5}, {6, 3.5}, {7.5, 5}, {14.5, 5}, {14.5, 13.5}, {1.5, 13.5}}));
  if (open) {
    p.setBrush(QColor(255, 225, 130));
    p.drawPolygon(QPolygonF({{3.5, 7.5}, {15.5, 7.5}, {13.5, 13.5}, {1.5, 13.5}}));
  }
}

// The object types, each a simple sign in a colour of its own.
void TypeSign(QPainter& p, int type) {
  const QColor colours[] = {QColor(70, 110, 200), QColor(160, 90, 40),  QColor(90, 140, 90),  QColor(120, 80, 170),
                            QColor(220, 170, 20), QColor(40, 150, 160), QColor(30, 120, 220), QColor(200, 100, 60),
                            QColor(200, 60, 120), QColor(110, 110, 110), QColor(60, 160, 60), QColor(40, 90, 160),
                            QColor(150, 60, 60),  QColor(80, 130, 180),  QColor(170, 120, 40)};
  const QColor c = colours[type % 15];
  Pen(p, kOutline);
  p.setBrush(c);
  switch (type % 8) {
    case 0:  // a person
      p.drawEllipse(QRectF(5.5, 1.5, 5, 5));
      p.drawRoundedRect(QRectF(3.5, 7.5, 9, 7), 3, 3);
      break;
    case 1:  // a book
      p.drawRect(QRectF(3.5, 1.5, 9, 13));
      Pen(p, Qt::white);
      p.drawLine(QPointF(5.5, 4.5), QPointF(10.5, 4.5));
      break;
    case 2:  // a ruler
      p.drawRect(QRectF(1.5, 5.5, 13, 5));
      for (double x = 3.5; x < 14; x += 2) p.drawLine(QPointF(x, 5.5), QPointF(x, 7.5));
      break;
    case 3:  // a diamond
      p.drawPolygon(QPolygonF({{8, 1.5}, {14.5, 8}, {8, 14.5}, {1.5, 8}}));
      break;
    case 4:  // a star
      p.drawPolygon(QPolygonF({{8, 1}, {10, 6}, {15, 6}, {11, 9.5}, {12.5, 14.5}, {8, 11.5}, {3.5, 14.5}, {5, 9.5},
                               {1, 6}, {6, 6}}));
      break;
    case 5:  // an arrow
      p.drawPolygon(QPolygonF({{1.5, 5.5}, {9, 5.5}, {9, 2}, {14.5, 8}, {9, 14}, {9, 10.5}, {1.5, 10.5}}));
      break;
    case 6:  // a box with a lid
      p.drawRect(QRectF(2.5, 5.5, 11, 9));
      p.drawPolygon(QPolygonF({{2.5, 5.5}, {5.5, 2.5}, {15, 2.5}, {13.5, 5.5}}));
      break;
    default:  // two linked boxes
      p.drawRect(QRectF(1.5, 1.5, 6, 5));
      p.drawRect(QRectF(8.5, 9.5, 6, 5));
      p.drawLine(QPointF(4.5, 6.5), QPointF(4.5, 12)), p.drawLine(QPointF(4.5, 12), QPointF(8.5, 12));
      break;
  }
}

// Any other image: a round tile in a hue of its own with a mark by index.
void Tile(QPainter& p, int index) {
  const QColor c = QColor::fromHsv((index * 37) % 360, 120, 220);
  Pen(p, c.darker(160));
  p.setBrush(c);
  p.drawRoundedRect(QRectF(2.5, 2.5, 11, 11), 3, 3);
  p.setBrush(c.darker(160));
  p.setPen(Qt::NoPen);
  const int marks = index % 4 + 1;
  for (int i = 0; i < marks; ++i) p.drawEllipse(QRectF(4 + (i % 2) * 4.5, 4 + (i / 2) * 4.5, 3, 3));
}

// A data provider's badge.
void Badge(QPainter& p, int index) {
  const QColor c = QColor::fromHsv((index * 53) % 360, 170, 200);
  Pen(p, c.darker(170));
  p.setBrush(c);
  p.drawPolygon(QPolygonF({{8, 1.5}, {14, 3.5}, {13, 10}, {8, 14.5}, {3, 10}, {2, 3.5}}));
}

void SmallImage(QPainter& p, int index) {
  if (index == 0) return Page(p, Qt::white);
  if (index == 1 || index == 2) return Folder(p, index == 2);
  if (index == 16) return Page(p, QColor(225, 235, 250));
  if (index >= 133 && index <= 136) {  // quality-assurance states
    const QColor states[] = {QColor(150, 150, 150), QColor(240, 160, 30), QColor(60, 170, 60), QColor(210, 50, 50)};
    Pen(p, states[index - 133].darker(150));
    p.setBrush(states[index - 133]);
    return p.drawEllipse(QRectF(3.5, 3.5, 9, 9));
  }
  if (index == 109 || index == 123 || index == 124 || index == 132 || (index >= 137 && index <= 146))
    return Badge(p, index);
  if (index >= 3 && index <= 20) return TypeSign(p, index - 3);
  Tile(p, index);
}

// The state marks, in the lower right quarter.
void Overlay(QPainter& p, int index) {
  p.translate(8, 8);
  p.scale(0.5, 0.5);
  const QColor white(255, 255, 255);
  switch (index) {
    case 0:  // added: a plus
      Pen(p, QColor(30, 140, 30), 5);
      p.drawLine(QPointF(8, 2), QPointF(8, 14)), p.drawLine(QPointF(2, 8), QPointF(14, 8));
      break;
    case 1:  // conflicted: a warning triangle
      Pen(p, QColor(120, 80, 0), 1.5);
      p.setBrush(QColor(250, 200, 0));
      p.drawPolygon(QPolygonF({{8, 1}, {15, 14.5}, {1, 14.5}}));
      break;
    case 2:  // deleted: a cross
      Pen(p, QColor(200, 30, 30), 5);
      p.drawLine(QPointF(3, 3), QPointF(13, 13)), p.drawLine(QPointF(13, 3), QPointF(3, 13));
      break;
    case 3:  // ignored: a bar
      Pen(p, QColor(120, 120, 120), 5);
      p.drawLine(QPointF(3, 8), QPointF(13, 8));
      break;
    case 4:  // locked: a padlock
    case 7:  // read-only: a grey padlock
      Pen(p, index == 4 ? QColor(150, 100, 0) : QColor(90, 90, 90), 2.5);
      p.setBrush(Qt::NoBrush);
      p.drawArc(QRectF(4, 1, 8, 10), 0, 180 * 16);
      p.setBrush(index == 4 ? QColor(240, 190, 40) : QColor(170, 170, 170));
      p.drawRect(QRectF(2.5, 7, 11, 8));
      break;
    case 5:  // modified: a pencil
      Pen(p, QColor(30, 60, 160), 1.5);
      p.setBrush(QColor(80, 140, 240));
      p.drawPolygon(QPolygonF({{11, 1}, {15, 5}, {5, 15}, {1, 15}, {1, 11}}));
      break;
    case 6:  // unknown: a question mark on a disc
      Pen(p, QColor(40, 40, 120), 1.5);
      p.setBrush(QColor(120, 120, 230));
      p.drawEllipse(QRectF(1, 1, 14, 14));
      Pen(p, white, 2.5);
      p.drawArc(QRectF(5, 3.5, 6, 5), -90 * 16, 270 * 16);
      p.drawPoint(QPointF(8, 12.5));
      break;
    case 8:  // unversioned: a ring
      Pen(p, QColor(90, 90, 160), 3);
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
      break;
    case 9:  // update from the server: an arrow down
      Pen(p, QColor(20, 70, 150), 1.5);
      p.setBrush(QColor(60, 130, 230));
      p.drawPolygon(QPolygonF({{5, 1}, {11, 1}, {11, 8}, {15, 8}, {8, 15}, {1, 8}, {5, 8}}));
      break;
    case 10:  // not yet there: a dashed square
      p.setPen(QPen(QColor(100, 100, 100), 2, Qt::DashLine));
      p.setBrush(Qt::NoBrush);
      p.drawRect(QRectF(2, 2, 12, 12));
      break;
    default:  // reloaded: a round arrow
      Pen(p, QColor(20, 130, 120), 3);
      p.setBrush(Qt::NoBrush);
      p.drawArc(QRectF(2.5, 2.5, 11, 11), 60 * 16, 280 * 16);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(20, 130, 120));
      p.drawPolygon(QPolygonF({{9, 0}, {15, 3}, {9, 7}}));
      break;
  }
}

// The button glyphs.
void Button(QPainter& p, int index) {
  const QColor blue(40, 100, 200), green(40, 150, 60), red(200, 50, 40);
  switch (index) {
    case 0:  // new
      return Page(p, Qt::white);
    case 1:  // open
      return Folder(p, true);
    case 2:  // save: a disk
      Pen(p, QColor(20, 40, 90));
      p.setBrush(blue);
      p.drawRect(QRectF(2.5, 2.5, 11, 11));
      p.setBrush(Qt::white);
      p.drawRect(QRectF(4.5, 2.5, 7, 4));
      return;
    case 3:  // delete
      Pen(p, red, 2.5);
      p.drawLine(QPointF(4, 4), QPointF(12, 12)), p.drawLine(QPointF(12, 4), QPointF(4, 12));
      return;
    case 4:  // copy: two pages
      Page(p, QColor(235, 235, 235));
      p.translate(2, 2);
      return Page(p, Qt::white);
    case 5:  // paste: a clipboard
      Pen(p, QColor(100, 70, 30));
      p.setBrush(QColor(200, 150, 90));
      p.drawRect(QRectF(2.5, 2.5, 11, 12));
      p.setBrush(Qt::white);
      p.drawRect(QRectF(4.5, 5.5, 7, 7));
      return;
    case 6:  // search: a magnifier
      Pen(p, kOutline, 1.5);
      p.setBrush(QColor(210, 230, 250));
      p.drawEllipse(QRectF(2.5, 2.5, 8, 8));
      Pen(p, kOutline, 2.5);
      p.drawLine(QPointF(10, 10), QPointF(14, 14));
      return;
    case 7:  // refresh
      Pen(p, green, 2);
      p.drawArc(QRectF(3, 3, 10, 10), 60 * 16, 280 * 16);
      p.setPen(Qt::NoPen);
      p.setBrush(green);
      return p.drawPolygon(QPolygonF({{9, 0.5}, {14, 3}, {9, 6.5}}));
    case 8:  // ok
      Pen(p, green, 2.5);
      return p.drawPolyline(QPolygonF({{3, 8}, {6.5, 12}, {13, 4}}));
    case 9:  // cancel
      Pen(p, red, 2);
      p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
      return p.drawLine(QPointF(5, 11), QPointF(11, 5));
    case 10:  // up
    case 11:  // down
      Pen(p, QColor(20, 60, 130));
      p.setBrush(blue);
      if (index == 11) p.translate(0, 16), p.scale(1, -1);
      return p.drawPolygon(QPolygonF({{8, 2}, {14, 9}, {10.5, 9}, {10.5, 14}, {5.5, 14}, {5.5, 9}, {2, 9}}));
    case 12:  // properties: a list
      Pen(p, kOutline);
      p.setBrush(Qt::white);
      p.drawRect(QRectF(2.5, 2.5, 11, 11));
      for (double y = 5.5; y < 12; y += 3) p.drawLine(QPointF(4.5, y), QPointF(11.5, y));
      return;
    default:  // help: a question mark on a disc
      Pen(p, QColor(20, 60, 130));
      p.setBrush(blue);
      p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
      Pen(p, Qt::white, 2);
      p.drawArc(QRectF(5.5, 4, 5, 4.5), -90 * 16, 270 * 16);
      p.drawLine(QPointF(8, 9), QPointF(8, 10));
      return p.drawPoint(QPointF(8, 12.5));
  }
}

// The tree-view state images, numbered as the option trees that show them
// (the model export's node states): 1 and 2 radio off and on, 3 unchecked,
// 4 checked, 5 partly checked, 6 greyed (disabled), 7 an action that opens
// a chooser; 0 is empty.
void TreeState(QPainter& p, int index) {
  if (index == 0) return;
  const bool grey = index == 6;
  const QColor frame = grey ? QColor(160, 160, 160) : QColor(60, 60, 60);
  Pen(p, frame);
  p.setBrush(grey ? QColor(230, 230, 230) : Qt::white);
  if (index == 1 || index == 2) {
    p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
    if (index == 2) p.setBrush(QColor(30, 30, 30)), p.drawEllipse(QRectF(5.5, 5.5, 5, 5));
    return;
  }
  if (index == 7) {  // a small button with three dots
    p.setBrush(QColor(236, 233, 216));
    p.drawRoundedRect(QRectF(1.5, 3.5, 13, 9), 1.5, 1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(20, 20, 20));
    for (double x : {4.5, 8.0, 11.5}) p.drawEllipse(QRectF(x - 1, 7, 2, 2));
    return;
  }
  p.drawRect(QRectF(2.5, 2.5, 11, 11));
  if (index == 4) {
    Pen(p, QColor(20, 20, 20), 2);
    p.drawPolyline(QPolygonF({{4.5, 8}, {7, 10.5}, {11.5, 5}}));
  } else if (index == 5) {
    p.fillRect(QRectF(5, 5, 6, 6), QColor(90, 90, 90));
  }
}

bool WriteStrip(const QString& folder, const char* name, int cell, int count, int columns, const TDraw& draw) {
  const int rows = (count + columns - 1) / columns;
  QImage strip(cell * columns, cell * rows, QImage::Format_ARGB32);
  strip.fill(Qt::transparent);
  QPainter p(&strip);
  p.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < count; ++i) {
    p.save();
    p.setClipRect(QRect((i % columns) * cell, (i / columns) * cell, cell, cell));
    p.translate((i % columns) * cell, (i / columns) * cell);
    p.scale(cell / 16.0, cell / 16.0);
    draw(p, i);
    p.restore();
  }
  p.end();
  // The bottom-left pixel of every cell is its transparent colour.
  for (int i = 0; i < columns * rows; ++i) strip.setPixel((i % columns) * cell, (i / columns) * cell + cell - 1, 0);
  const QString path = folder + "/" + name + ".png";
  if (!strip.save(path, "PNG")) {
    std::fprintf(stderr, "kuvo-draw-images: cannot write %s\n", qPrintable(path));
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication application(argc, argv);
  const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("src/ui/qt/images");
  QDir().mkpath(folder);
  // 147 small images (the data-provider badges reach up to index 146), 12
  // overlay icons (one per object state after the normal one).
  bool ok = WriteStrip(folder, "SMALLIMAGES", 16, 147, 21, SmallImage);
  ok = WriteStrip(folder, "OVERLAY_ICONS", 16, 12, 12, Overlay) && ok;
  ok = WriteStrip(folder, "SMBTNIMG", 16, 14, 14, Button) && ok;
  ok = WriteStrip(folder, "MEBTNIMG", 24, 14, 14, Button) && ok;
  ok = WriteStrip(folder, "LGBTNIMG", 32, 14, 14, Button) && ok;
  ok = WriteStrip(folder, "TREEVIEWIMG", 16, 8, 8, TreeState) && ok;
  return ok ? 0 : 1;
}
