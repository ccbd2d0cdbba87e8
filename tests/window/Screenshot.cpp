// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures of the pages for the README: the window on the fakes, connected, after a few sensor
// frames and output changes, and the Plot page after a minute of a light sensor, a touch sensor
// and a rotation sensor, and the Log page while the link is tried again after the box fell silent.
// Usage: window_screenshot FOLDER

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>

#include "tests/support/FrameBuilder.h"
#include "tests/support/WindowOnFakes.h"
#include "window/Main.h"
#include "window/PlotPage.h"
#include "window/PowerSlider.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const QDir folder(QString::fromLocal8Bit(argv[1]));

  support::WindowOnFakes rig;
  window::TForm1& form = *rig.form;
  form.show();

  rig.Connect();
  // A touch sensor pressed on In1, a light value on In2, a rotation sensor on In3 turned a few
  // steps, the stop button pressed in the last frame.
  const std::array<std::array<framebuilder::Record, 8>, 3> frames = {{
      {{{0x2E, 0x40}, {0x9C, 0x80}, {0x00, 0x07}}},
      {{{0x2E, 0x80}, {0xA3, 0x40}, {0x00, 0x06}}},
      {{{0x2E, 0x80}, {0xB1, 0xC0}, {0x00, 0x05}}},
  }};
  for (std::size_t i = 0; i < frames.size(); ++i) {
    rig.Feed(framebuilder::Frame(i + 1 == frames.size() ? 0x10 : 0x00, frames[i]), 20);
  }
  form.cbO1->setChecked(true);
  form.RxSlider1->setValue(4);
  form.Button10->click();
  form.cbO3->setChecked(true);
  form.edCommand->setText("91 ff");
  QApplication::processEvents();

  bool ok = true;
  form.PageControl1->setCurrentWidget(form.TabSheet2);
  ok = form.grab().save(folder.filePath("inout-page.png")) && ok;
  form.PageControl1->setCurrentWidget(form.TabSheet1);
  ok = form.grab().save(folder.filePath("log-page.png")) && ok;

  // A minute at the line's rate: In2 a lamp warming a light sensor, In1 a touch sensor pressed
  // now and then, In3 a rotation sensor on a motor that runs for a while, In4 a slow swing.
  constexpr int kFrames = 3000;
  for (int i = 0; i < kFrames; ++i) {
    const double t = i * 0.0198;
    std::array<framebuilder::Record, 8> records{};
    const auto value = [](double v) {
      const int n = std::clamp(static_cast<int>(v), 0, 1023);
      return framebuilder::Record{static_cast<std::uint8_t>(n >> 2),
                                  static_cast<std::uint8_t>((n & 3) << 6)};
    };
    const bool pressed = std::fmod(t, 17.0) > 11.0 && std::fmod(t, 17.0) < 13.5;
    records[0] = value(pressed ? 184 : 1023);
    records[1] = value(880 - 520 * (1 - std::exp(-t / 18)) + 6 * std::sin(t * 7));
    records[2] = value(420 + 40 * std::sin(t / 3));
    // The motor turns the sensor one step up every tenth frame for a while.
    if (t > 20 && t < 44 && i % 10 == 0) {
      records[2].second = static_cast<std::uint8_t>(records[2].second | 0x05);
    }
    records[3] = value(600 + 250 * std::sin(t / 6));
    rig.Feed(framebuilder::Frame(0x00, records), 20);
  }
  form.TabSheet3->cbAngles->setChecked(true);
  form.PageControl1->setCurrentWidget(form.TabSheet3);
  form.resize(720, 480);
  QApplication::processEvents();
  ok = form.grab().save(folder.filePath("plot-page.png")) && ok;

  // The box falls silent with Reconnect ticked: the bar's note instead of a message box.
  form.cbReconnect->setChecked(true);
  rig.timers.Run(1001);
  form.PageControl1->setCurrentWidget(form.TabSheet1);
  form.resize(535, 422);
  QApplication::processEvents();
  ok = form.grab().save(folder.filePath("reconnecting.png")) && ok;
  if (!ok) {
    std::fprintf(stderr, "could not write the pictures to %s\n", argv[1]);
    return 1;
  }
  return 0;
}
