// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Settings.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTabWidget>
#include <algorithm>

#include "window/LogPage.h"
#include "window/Main.h"
#include "window/SaveFile.h"

namespace app {

namespace {

const QString kPort = QStringLiteral("port");
const QString kPlace = QStringLiteral("window/place");
const QString kSize = QStringLiteral("window/size");
const QString kPage = QStringLiteral("window/page");
const QString kSentBytes = QStringLiteral("log/sent_bytes");
const QString kReconnect = QStringLiteral("reconnect");

// The window's frame is known only once it is shown; until then it is taken to be as thick as
// the designed outer size (543 x 456) is larger than the inside (535 x 422).
constexpr QSize kFrameAllowance(8, 34);

qint64 Area(const QRect& rect) {
  return rect.isEmpty() ? 0 : qint64{rect.width()} * rect.height();
}

// The screen that holds most of `window`; none when it lies on no screen at all.
std::optional<QRect> HoldingScreen(const QRect& window, const QList<QRect>& screens) {
  std::optional<QRect> best;
  qint64 bestArea = 0;
  for (const QRect& screen : screens) {
    const qint64 area = Area(window.intersected(screen));
    if (area > bestArea) {
      best = screen;
      bestArea = area;
    }
  }
  return best;
}

template <typename T>
std::optional<T> Stored(const QSettings* store, const QString& key, QMetaType::Type type) {
  if (!store) {
    return std::nullopt;
  }
  const QVariant value = store->value(key);
  if (value.typeId() != type) {
    return std::nullopt;
  }
  return value.value<T>();
}

// A flag as QSettings gives it back: a bool it was given in this run, the text "true" or "false"
// read from a file.
std::optional<bool> StoredFlag(const QSettings* store, const QString& key) {
  if (!store) {
    return std::nullopt;
  }
  const QVariant value = store->value(key);
  if (value.typeId() == QMetaType::Bool) {
    return value.toBool();
  }
  if (value.typeId() == QMetaType::QString &&
      (value.toString() == QLatin1String("true") || value.toString() == QLatin1String("false"))) {
    return value.toString() == QLatin1String("true");
  }
  return std::nullopt;
}

// The file QSettings keeps the user's own store in: where a file is the native format, the
// folder it names for the user's configuration; elsewhere (the registry on Windows) none.
QString UserStoreFile() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/Vantorel/vantorel.conf");
#else
  return {};
#endif
}

// None where a device such as /dev/null, a pipe or a socket stands in the file's place: saving
// would replace it with a regular file, and reading a pipe would wait for a writer. The settings
// then start as the window is built and are not kept. Looked at before QSettings is made, as it
// opens and reads the file as it is made.
std::unique_ptr<QSettings> OpenStore(const QString& file) {
  if (window::IsSpecialFile(file.isEmpty() ? UserStoreFile() : file)) {
    return nullptr;
  }
  return file.isEmpty()
             ? std::make_unique<QSettings>(QStringLiteral("Vantorel"), QStringLiteral("vantorel"))
             : std::make_unique<QSettings>(file, QSettings::IniFormat);
}

}  // namespace

QRect FitOnScreen(const QRect& window, const QRect& screen) {
  const QSize size = window.size().boundedTo(screen.size());
  const int x =
      std::clamp(window.x(), screen.left(), screen.left() + screen.width() - size.width());
  const int y =
      std::clamp(window.y(), screen.top(), screen.top() + screen.height() - size.height());
  return {QPoint(x, y), size};
}

QRect OpeningRect(const QRect& wanted, const QPoint& start, const QList<QRect>& screens) {
  if (screens.isEmpty()) {
    return wanted;
  }
  if (const auto screen = HoldingScreen(wanted, screens)) {
    return FitOnScreen(wanted, *screen);
  }
  const QRect atStart(start, wanted.size());
  return FitOnScreen(atStart, HoldingScreen(atStart, screens).value_or(screens.constFirst()));
}

Settings::Settings(const QString& file) : store_(OpenStore(file)) {}

Settings::~Settings() = default;

void Settings::Restore(window::TForm1& form, const std::optional<QString>& port) {
  const std::optional<QString> lastPort = Stored<QString>(store_.get(), kPort, QMetaType::QString);
  if (port) {
    form.cbComm->setEditText(*port);
  } else if (lastPort && !lastPort->isEmpty()) {
    form.cbComm->setEditText(*lastPort);
  }

  if (const auto reconnect = StoredFlag(store_.get(), kReconnect)) {
    form.cbReconnect->setChecked(*reconnect);
  }

  if (const auto page = Stored<QString>(store_.get(), kPage, QMetaType::QString)) {
    for (int i = 0; i < form.PageControl1->count(); ++i) {
      if (form.PageControl1->widget(i)->objectName() == *page) {
        form.PageControl1->setCurrentIndex(i);
      }
    }
  }

  // The window's own place and size are the start; a size the operator could not have made
  // (smaller than the window can be) is nonsense.
  const QPoint start = form.pos();
  QSize size = form.size();
  if (const auto stored = Stored<QSize>(store_.get(), kSize, QMetaType::QSize);
      stored && stored->width() >= form.minimumSizeHint().width() &&
      stored->height() >= form.minimumSizeHint().height()) {
    size = *stored;
  }
  const QPoint place = Stored<QPoint>(store_.get(), kPlace, QMetaType::QPoint).value_or(start);
  QList<QRect> screens;
  for (const QScreen* screen : QGuiApplication::screens()) {
    screens << screen->availableGeometry();
  }
  const QRect opening = OpeningRect({place, size + kFrameAllowance}, start, screens);
  form.move(opening.topLeft());
  form.resize(opening.size() - kFrameAllowance);

  form.TabSheet1->SetSentBytesShown(StoredFlag(store_.get(), kSentBytes).value_or(false));

  if (store_) {
    QObject::connect(&form, &window::TForm1::PortConnected, store_.get(),
                     [store = store_.get()](const QString& name) { store->setValue(kPort, name); });
    QObject::connect(form.TabSheet1, &window::LogPage::SentBytesShownChanged, store_.get(),
                     [store = store_.get()](bool shown) { store->setValue(kSentBytes, shown); });
  }
}

void Settings::Save(const window::TForm1& form) {
  if (!store_) {
    return;
  }
  // A maximized or minimized window would bring back a place and size it never had as a window.
  if ((form.windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) ==
      0) {
    store_->setValue(kPlace, form.pos());
    store_->setValue(kSize, form.size());
  }
  store_->setValue(kPage, form.PageControl1->currentWidget()->objectName());
  store_->setValue(kReconnect, form.cbReconnect->isChecked());
  store_->sync();
}

}  // namespace app
