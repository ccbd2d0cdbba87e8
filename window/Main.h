// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The program's one window: the connection bar (Connect/Disconnect and the port box), the "Log"
// page with every line the link reports, and the "In/Out" page with the eight input rows, the
// eight output rows and the raw command entry.
//
// The window owns the link for its whole life. It keeps no connection flag of its own: Button2's
// Tag (0 disconnected, 1 connected), its caption and the In/Out page's enabled flag change only
// in the link's connect and disconnect events. Everything runs on the one GUI thread; the link
// raises its events synchronously from inside Connect, Disconnect and its timer ticks.

#include <QComboBox>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device/LD70909.h"

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace window {

class LogList;
class PlotPage;
class PowerSlider;
class Recorder;

// Makes the link on whatever serial port, clock and timers the program runs on.
using LinkFactory = std::function<std::unique_ptr<device::TLDInterface>()>;
// One entry of the port box's list.
struct PortEntry {
  std::string name;     // what picking it puts in the box: a name the link opens
  std::string label;    // what the list shows; empty: the name
  std::string toolTip;  // the full path and what the system knows of the port
};
// The port box's list: the names given, in their order, then the other ports the system has.
using PortLister = std::function<std::vector<PortEntry>(const std::vector<std::string>& listed)>;
// Shows a modal message box and returns once the operator has closed it. `reason`, when not
// empty, says why, below the text and smaller.
using MessageShower = std::function<void(const QString& text, const QString& reason)>;

// Asks the operator for a file to record to; an empty name when they cancelled.
using FileAsker = std::function<QString(QWidget* parent)>;

// The platform's save dialog, for CSV files.
QString AskRecordingFile(QWidget* parent);

// The platform's plain message box: the text, one OK button, centred on the screen. Its own
// message loop keeps the link's timers running while it is open.
void ShowMessage(const QString& text, const QString& reason);

// The Tag every component carries; the output columns tell their row by it.
int Tag(const QObject* component);
void SetTag(QObject* component, int tag);

// The port box: editable, its own four names first, then the ports the system has, looked up
// again each time the list is opened. The list is as wide as its longest entry; each entry and
// the box itself tell the whole name in a tooltip. The wheel picks another port only while the
// box has the keyboard focus: a stray notch would drop a live link.
class PortBox : public QComboBox {
  Q_OBJECT

 public:
  PortBox(PortLister listPorts, QWidget* parent);
  void showPopup() override;

 protected:
 private:
  PortLister listPorts_;
  int fixedItems_ = 0;
};

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  TForm1(LinkFactory createLink, PortLister listPorts, MessageShower showMessage = ShowMessage,
         FileAsker askRecordingFile = AskRecordingFile);
  ~TForm1() override;

  // The components of the layout, each under its own name.
  QFrame* Panel1;
  QPushButton* Button2;
  PortBox* cbComm;
  QTabWidget* PageControl1;
  QWidget* TabSheet1;
  LogList* ListBox1;
  QWidget* TabSheet2 = nullptr;  // set once the In/Out page is built
  PlotPage* TabSheet3;           // "Plot"

  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  QLabel* Label4;
  QLabel* Label5;
  QCheckBox *cbIn1, *cbIn2, *cbIn3, *cbIn4, *cbIn5, *cbIn6, *cbIn7, *cbIn8;
  QLineEdit *edIn1, *edIn2, *edIn3, *edIn4, *edIn5, *edIn6, *edIn7, *edIn8;
  QLineEdit *edInA1, *edInA2, *edInA3, *edInA4, *edInA5, *edInA6, *edInA7, *edInA8;
  QCheckBox *cbO1, *cbO2, *cbO3, *cbO4, *cbO5, *cbO6, *cbO7, *cbO8;
  PowerSlider *RxSlider1, *RxSlider2, *RxSlider3, *RxSlider4, *RxSlider5, *RxSlider6, *RxSlider7,
      *RxSlider8;
  QPushButton *Button10, *Button11, *Button12, *Button13, *Button14, *Button15, *Button16,
      *Button17;
  QCheckBox* cbStopInd;
  QLineEdit* edCommand;
  QPushButton* btnSend;

  void FormCreate();
  void FormDestroy();
  void Button2Click();
  void cbCommChange(const QString& text);

  void RefreshInputs();
  void ResetOutputs();
  void ShowInputOn(int channel, bool on);
  void ShowInputValue(int channel, int value);
  void ShowInputAngle(int channel, int angle);
  void cbO1Click(QCheckBox* Sender);
  void RxSlider1Change(PowerSlider* Sender);
  void Button10Click(QPushButton* Sender);

  void btnSendClick();
  void SendCommand(const device::ByteString& Bytes);

  // Where the automation socket listens, shown in the connection bar.
  void ShowAutomationEndpoint(const QString& where);

  // Recording the inputs, one row per accepted frame (Recorder.cpp).
  void btnRecordClick();
  void btnStopRecordClick();
  void StartRecording(const QString& path);
  void StopRecording();
  bool Recording() const;

 signals:
  // Raised at the end of the link's handlers, once the window shows what happened, for the
  // automation socket to pass on.
  void InputsShown();
  void LinkShown();
  void LogAppended(const std::string& line);
  // Before the message box, if any, so that the command that caused it can say why it failed.
  void ErrorRaised(device::TLDError code);
  // The link came up on this port.
  void PortConnected(const QString& name);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void BuildLayout(PortLister listPorts);
  void BuildInOutPage();
  void PaintValueEditsOpaque();

  void InterfaceError(device::TLDError Code);
  void InterfaceData();
  void InterfaceConnect();
  void InterfaceDisconnect();
  void InterfaceLog(const std::string& Text);
  // A line as the log list and the log events take it (see LogText.h).
  void AppendLog(const std::string& line);

  void ConnectRecorder();
  void RecordFrame();
  void RecordingFailed(const QString& why);
  void UpdateRecordButtons();
  void PlotInputs();

  LinkFactory createLink_;
  MessageShower showMessage_;
  std::unique_ptr<device::TLDInterface> FInterface;
  FileAsker askRecordingFile_;
  std::unique_ptr<Recorder> recorder_;
};

}  // namespace window
