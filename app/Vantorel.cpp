// The program: the application object, the one window on the real platform, the message loop.

#include <QApplication>
#include <memory>

#include "device/LD70909.h"
#include "platform/PortList.h"
#include "platform/RealSeams.h"
#include "window/Main.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  // Declared before the window: the window frees its link on the way out, and the link still
  // writes to the port and stops its timers as it goes.
  platform::RealSeams seams;
  window::TForm1 Form1([&seams] { return std::make_unique<device::TLDInterface>(seams.Seams()); },
                       platform::OtherPorts);
  Form1.show();
  return QApplication::exec();
}
