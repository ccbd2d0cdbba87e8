// SPDX-License-Identifier: GPL-3.0-or-later
// The floor of showing every frame in a Qt Widgets window: opens the terminal as the program
// opens its port, reads at most one frame's 19 bytes each time a socket notifier finds it
// readable, and shows each read with bytes in one small widget of a mapped window, then does
// nothing else. With "paint" the widget is a bare one that fills itself with one of two colours;
// with "edit" it is a read-only QLineEdit given a new number, as the In/Out page's value edits
// are. Whatever CPU time the program spends beyond this, it spends on its own work, not on the
// toolkit's repaint of a widget per frame.
//
//   qt_floor PATH SECONDS paint|edit
//
// Prints one line, "CPU_SECONDS WALL_SECONDS BYTES WAKEUPS" as the other floors do, counted
// from the first bytes on; WAKEUPS counts the reads.

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPainter>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
#include "bench/Floor.h"
}

namespace {

class Patch final : public QWidget {
 public:
  using QWidget::QWidget;
  void Flip() {
    dark_ = !dark_;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), dark_ ? Qt::lightGray : Qt::white);
  }

 private:
  bool dark_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  const bool edit = argc == 4 && std::strcmp(argv[3], "edit") == 0;
  if (argc != 4 || std::atof(argv[2]) <= 0 || (!edit && std::strcmp(argv[3], "paint") != 0)) {
    std::fprintf(stderr, "usage: qt_floor PATH SECONDS paint|edit\n");
    return 2;
  }
  QApplication application(argc, argv);
  const int fd = OpenRaw(argv[1]);
  if (fd < 0) {
    std::perror(argv[1]);
    return 1;
  }
  QWidget window;
  window.resize(200, 60);
  Patch patch(&window);
  QLineEdit value(&window);
  value.setReadOnly(true);
  (edit ? static_cast<QWidget&>(value) : patch).setGeometry(64, 20, 52, 21);
  (edit ? static_cast<QWidget&>(patch) : value).hide();
  window.show();

  long long bytes = 0;
  long long wakeups = 0;
  double cpuStart = 0;
  QElapsedTimer wall;
  QSocketNotifier readable(fd, QSocketNotifier::Read);
  QObject::connect(&readable, &QSocketNotifier::activated, [&] {
    unsigned char buffer[kFrameSize];
    const ssize_t count = read(fd, buffer, sizeof buffer);
    ++wakeups;
    if (count <= 0) {
      readable.setEnabled(false);  // hung up: readable for ever
      return;
    }
    if (!wall.isValid()) {
      wall.start();
      cpuStart = CpuSeconds();
    }
    bytes += count;
    if (edit) {
      value.setText(QString::number(bytes % 1024));
    } else {
      patch.Flip();
    }
  });
  QTimer::singleShot(static_cast<int>(std::atof(argv[2]) * 1000), &application,
                     &QApplication::quit);
  application.exec();
  std::printf("%.6f %.6f %lld %lld\n", CpuSeconds() - cpuStart,
              wall.isValid() ? static_cast<double>(wall.nsecsElapsed()) / 1e9 : 0.0, bytes,
              wakeups);
  close(fd);
  return 0;
}
