// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/PortList.h"

#include <QSerialPortInfo>
#include <algorithm>

#include "announce/AnnouncedPorts.h"
#include "platform/SerialPort.h"

namespace platform {

std::vector<std::string> OtherPorts(const std::vector<std::string>& listed) {
  std::vector<std::string> listedPaths;
  for (const std::string& name : listed) {
    listedPaths.push_back(SystemPortPath(name));
  }
  std::vector<std::string> ports;
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
#ifdef Q_OS_WIN
    // Windows opens "COM5" as it stands; the system location is the device path behind it.
    const std::string name = info.portName().toStdString();
#else
    const std::string name = info.systemLocation().toStdString();
#endif
    if (std::find(listedPaths.begin(), listedPaths.end(), SystemPortPath(name)) ==
        listedPaths.end()) {
      ports.push_back(name);
    }
  }
  // Simulated boxes on pseudo-terminals, which no port enumeration finds.
  for (const std::string& port : announce::AnnouncedPorts()) {
    ports.push_back(port);
  }
  std::sort(ports.begin(), ports.end());
  ports.erase(std::unique(ports.begin(), ports.end()), ports.end());
  return ports;
}

}  // namespace platform
