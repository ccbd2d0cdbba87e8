// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures of both pages for the README: the window on the fakes, connected, after a few sensor
// frames and output changes. Usage: window_screenshot FOLDER

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <array>
#include <cstdio>
#include <memory>

#include "tests/fakes/Fakes.h"
#include "tests/support/FrameBuilder.h"
#include "window/Main.h"
#include "window/PowerSlider.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const QDir folder(QString::fromLocal8Bit(argv[1]));

  fakes::FakeSeams seams;
  window::TForm1 form([&] { return std::make_unique<device::TLDInterface>(seams.Seams()); }, {},
                      [](const QString&, const QString&) {});
  form.show();

  seams.port.greetingReplies.push_back(fakes::Bytes("$$$"));
  form.Button2Click();
  // A touch sensor pressed on In1, a light value on In2, a rotation sensor on In3 turned a few
  // steps, the stop button pressed in the last frame.
  const std::array<std::array<framebuilder::Record, 8>, 3> frames = {{
      {{{0x2E, 0x40}, {0x9C, 0x80}, {0x00, 0x07}}},
      {{{0x2E, 0x80}, {0xA3, 0x40}, {0x00, 0x06}}},
      {{{0x2E, 0x80}, {0xB1, 0xC0}, {0x00, 0x05}}},
  }};
  for (std::size_t i = 0; i < frames.size(); ++i) {
    seams.port.Feed(framebuilder::Frame(i + 1 == frames.size() ? 0x10 : 0x00, frames[i]));
    seams.clock.Advance(20);
    seams.timers.Poll().Fire();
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
  if (!ok) {
    std::fprintf(stderr, "could not write the pictures to %s\n", argv[1]);
    return 1;
  }
  return 0;
}
