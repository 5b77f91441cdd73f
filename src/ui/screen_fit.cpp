// SPDX-License-Identifier: Apache-2.0
#include "ui/screen_fit.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QSet>
#include <QWidget>
#include <QWindow>

namespace varnoka::ui {
namespace {

constexpr QChar kBreakHere(0x200B);

// A title bar shows an icon and three buttons beside the title, and many
// draw the title in a larger or bolder face than the dialog's text.
int WidthForTitle(const QWidget* window) {
  QFont title_font = window->font();
  title_font.setBold(true);
  const int text = QFontMetrics(title_font).horizontalAdvance(window->windowTitle());
  return text * 5 / 4 + 4 * 32;
}

class WindowPlacer final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
    auto* window = static_cast<QWidget*>(watched);
    const Qt::WindowType type = window->windowType();
    if (!window->isWindow() || (type != Qt::Dialog && type != Qt::Window)) return false;
    if (placing_.contains(window)) return false;
    // The window first handles its show event, where a message box works
    // out its size; it is placed once that is known, before it appears.
    placing_.insert(window);
    static_cast<QObject*>(window)->event(event);
    placing_.remove(window);
    if (auto* box = qobject_cast<QMessageBox*>(window)) {
      const int wanted = WidthForTitle(box);
      if (box->width() < wanted) box->setFixedWidth(wanted);
    }
    PlaceOnScreen(window);
    return true;
  }

 private:
  QSet<QWidget*> placing_;
};

}  // namespace

QRect AvailableGeometryOf(const QWidget* window) {
  const QWidget* anchor = window->parentWidget() != nullptr ? window->parentWidget() : window;
  if (QScreen* screen = anchor->screen()) return screen->availableGeometry();
  if (QScreen* primary = QGuiApplication::primaryScreen()) return primary->availableGeometry();
  return {};
}

void PlaceOnScreen(QWidget* window) {
  const QRect available = AvailableGeometryOf(window);
  if (available.isEmpty()) return;
  // A window manager's frame is known only once the window has been shown
  // there; until then, and where the frame is thinner, the usual room is
  // kept.
  const QRect outer = window->frameGeometry();
  const QRect inner = window->geometry();
  const QMargins frame(qMax(kAssumedFrame.left(), inner.left() - outer.left()),
                       qMax(kAssumedFrame.top(), inner.top() - outer.top()),
                       qMax(kAssumedFrame.right(), outer.right() - inner.right()),
                       qMax(kAssumedFrame.bottom(), outer.bottom() - inner.bottom()));
  const QRect room = available.marginsRemoved(frame);
  QSize size = window->size();
  if (size.width() > room.width() || size.height() > room.height()) {
    size = size.boundedTo(room.size());
    if (window->minimumSize() == window->maximumSize()) {
      window->setFixedSize(size);
    } else {
      window->setMinimumSize(window->minimumSize().boundedTo(size));
      window->resize(size);
    }
    size = window->size();
  }
  QPoint at = inner.topLeft();
  at.setX(qBound(room.left(), at.x(), room.right() + 1 - size.width()));
  at.setY(qBound(room.top(), at.y(), room.bottom() + 1 - size.height()));
  if (at != inner.topLeft() || size != inner.size()) window->setGeometry(QRect(at, size));
}

void KeepWindowsOnScreen(QCoreApplication* app) {
  app->installEventFilter(new WindowPlacer(app));
}

QString BreakableText(const QString& text, const QFont& font, int width) {
  const QFontMetrics metrics(font);
  QString out;
  out.reserve(text.size() + text.size() / 8);
  qsizetype start = 0;
  while (start < text.size()) {
    qsizetype end = start;
    while (end < text.size() && !text.at(end).isSpace()) ++end;
    const QString run = text.mid(start, end - start);
    if (metrics.horizontalAdvance(run) <= width) {
      out += run;
    } else {
      // After each "/" first, so a path breaks between its folders; then
      // inside a part still too wide for a line.
      QString line;
      for (qsizetype i = 0; i < run.size(); ++i) {
        if (!line.isEmpty() && metrics.horizontalAdvance(line + run.at(i)) > width) {
          out += kBreakHere;
          line.clear();
        }
        out += run.at(i);
        line += run.at(i);
        if (run.at(i) == QLatin1Char('/')) {
          out += kBreakHere;
          line.clear();
        }
      }
    }
    start = end;
    while (start < text.size() && text.at(start).isSpace()) out += text.at(start++);
  }
  return out;
}

}  // namespace varnoka::ui
