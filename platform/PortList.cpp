// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/PortList.h"

#include <QCoreApplication>
#include <QSerialPortInfo>
#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

#include "announce/AnnouncedPorts.h"
#include "platform/SerialPort.h"

namespace platform {

namespace {

// The list's words in the operator's language; the names, paths and the adapter's own words stay
// as the system gives them.
std::string Words(const char* english, const std::string& what) {
  // The English text is also the lookup key in the "PortList" context, so each caller wraps its
  // literal in QT_TRANSLATE_NOOP; the translation tools could not find it through this variable.
  return QCoreApplication::translate("PortList", english)
      .arg(QString::fromStdString(what))
      .toStdString();
}

// An empty `line` leaves `text` as it is, so an unknown fact makes no blank line in a tool tip.
void AddLine(std::string& text, const std::string& line) {
  if (!line.empty()) {
    text += (text.empty() ? "" : "\n") + line;
  }
}

PortFacts FactsOf(const QSerialPortInfo& info) {
#ifdef Q_OS_WIN
  // Windows opens "COM5" as it stands; the system location is the device path behind it.
  const std::string name = info.portName().toStdString();
#else
  // This holds a slash, as in "/dev/ttyUSB0", so SystemPortPath gives it back unchanged as the key
  // in ListPorts.
  const std::string name = info.systemLocation().toStdString();
#endif
  return {.name = name,
          .path = info.systemLocation().toStdString(),
          .description = info.description().toStdString(),
          .manufacturer = info.manufacturer().toStdString(),
          .serialNumber = info.serialNumber().toStdString()};
}

}  // namespace

// With path "/dev/ttyUSB0", no description and serial number "A1", the tool tip is "/dev/ttyUSB0",
// then "Serial number A1" on the next line.
ListedPort Describe(const PortFacts& facts) {
  ListedPort port{.name = facts.name, .label = facts.name, .toolTip = facts.path};
  AddLine(port.toolTip, facts.description);
  AddLine(port.toolTip,
          facts.manufacturer.empty()
              ? ""
              : Words(QT_TRANSLATE_NOOP("PortList", "Made by %1"), facts.manufacturer));
  AddLine(port.toolTip,
          facts.serialNumber.empty()
              ? ""
              : Words(QT_TRANSLATE_NOOP("PortList", "Serial number %1"), facts.serialNumber));
  return port;
}

ListedPort DescribeAnnounced(const std::string& path, const std::string& target) {
  ListedPort port{.name = path,
                  .label = Words(QT_TRANSLATE_NOOP("PortList", "Simulated box (%1)"),
                                 std::filesystem::path(path).filename().string()),
                  .toolTip = path};
  AddLine(
      port.toolTip,
      target.empty() ? "" : Words(QT_TRANSLATE_NOOP("PortList", "vantorel-boxsim on %1"), target));
  return port;
}

std::vector<ListedPort> ListPorts(const std::vector<std::string>& listed) {
  // By the path each opens, so that COM1 and /dev/ttyS0 count as one port.
  std::map<std::string, PortFacts> found;
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
    PortFacts facts = FactsOf(info);
    // The key is built before emplace moves `facts` from under it. If two ports share a path, the
    // first one stays.
    found.emplace(SystemPortPath(facts.name), std::move(facts));
  }

  std::vector<ListedPort> ports;
  for (const std::string& name : listed) {
    PortFacts facts;
    if (const auto known = found.find(SystemPortPath(name)); known != found.end()) {
      facts = known->second;
      // Taken out so that the port is not listed again among the others; `facts` must be copied
      // first, as erasing ends `known`. A name repeated in `listed` then gets an entry with its
      // path alone.
      found.erase(known);
    } else {
      facts.path = SystemPortPath(name);
    }
    // Keeps the operator's spelling: "COM1" is shown, while the tool tip still gives /dev/ttyS0.
    facts.name = name;
    ports.push_back(Describe(facts));
  }
  std::vector<ListedPort> others;
  others.reserve(found.size());
  for (const auto& [path, facts] : found) {
    others.push_back(Describe(facts));
  }
  // Plain text order, so "/dev/ttyUSB10" comes before "/dev/ttyUSB2".
  std::sort(others.begin(), others.end(),
            [](const ListedPort& a, const ListedPort& b) { return a.name < b.name; });
  ports.insert(ports.end(), others.begin(), others.end());
  // Simulated boxes on pseudo-terminals, which no port enumeration finds.
  for (const std::string& path : announce::AnnouncedPorts()) {
    std::error_code error;
    // The error_code overload does not throw: if the link cannot be read, the box is still listed,
    // without its target line.
    const std::filesystem::path target = std::filesystem::read_symlink(path, error);
    ports.push_back(DescribeAnnounced(path, error ? std::string() : target.string()));
  }
  return ports;
}

}  // namespace platform
