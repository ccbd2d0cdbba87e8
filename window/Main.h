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
//
// Each accepted frame is read from the link once, as one value (Frame), which goes to the
// recorder, the Plot page and the automation socket. The In/Out page's inputs show it on every
// frame while the page is up, and catch up with it when the page comes up: a page that is not
// up costs nothing per frame.

#include <QString>
#include <QWidget>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "device/FrameInputs.h"
#include "device/LD70909.h"
#include "window/LogPage.h"
#include "window/MessageShower.h"
#include "window/PortBox.h"

class QCheckBox;
class QDateTime;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTimer;

namespace window {

class BarNote;
class LogFile;
class LogList;
class LogPage;
class PlotPage;
class PowerSlider;
class HelpWindow;
class Recorder;
class SendProgress;

// Makes the link on whatever serial port, clock and timers the program runs on.
using LinkFactory = std::function<std::unique_ptr<device::TLDInterface>()>;

// Asks the operator for a file to record to; an empty name when they cancelled.
using FileAsker = std::function<QString(QWidget* parent)>;

// The file a recording started at `now` is offered as: "vantorel-2026-12-25-1041.csv" in the
// user's documents folder, or in the home folder where there is none.
QString OfferedRecordingPath(const QDateTime& now);

// The platform's save dialog, for CSV files, offering OfferedRecordingPath for now.
QString AskRecordingFile(QWidget* parent);

// The platform's plain message box: the text, one OK button, centred on the screen. Its own
// message loop keeps the link's timers running while it is open.
void ShowMessage(const QString& text, const QString& reason);

// The Tag every component carries; the output columns tell their row by it.
int Tag(const QObject* component);
void SetTag(QObject* component, int tag);

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  // The In/Out page's rows: row n shows input channel n and drives output n.
  static constexpr int kRows = 8;
  // The Plot page's tab; while a recording runs it carries a mark beside it.
  static constexpr char kPlotCaption[] = "Plot";

  TForm1(LinkFactory createLink, PortLister listPorts, MessageShower showMessage = ShowMessage,
         FileAsker askRecordingFile = AskRecordingFile);
  ~TForm1() override;

  // The components of the layout, each under its own name.
  QFrame* Panel1;
  QPushButton* Button2;
  PortBox* cbComm;
  QTabWidget* PageControl1;
  LogPage* TabSheet1;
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
  QLabel* lblSends;  // what Send will send
  // Over lblSends while a send waits for the port.
  SendProgress* sendProgress;
  QPushButton* btnHelp;
  // Off at first: a link lost by itself stays down, as the Parts have it.
  QCheckBox* cbReconnect;
  // In the bar: the link was lost and is tried again, or is back (MainReconnect.cpp).
  BarNote* lblLink;

  void FormCreate();
  void FormDestroy();
  void Button2Click();
  void cbCommChange(const QString& text);
  void cbReconnectClick();

  void RefreshInputs();
  void ResetOutputs();
  void ShowInputOn(int channel, bool on);
  void ShowInputValue(int channel, int value);
  void ShowInputAngle(int channel, int angle);
  void cbO1Click(QCheckBox* Sender);
  void RxSlider1Change(PowerSlider* Sender);
  void Button10Click(QPushButton* Sender);

  void btnHelpClick();
  void btnSendClick();
  void SendCommand(const device::ByteString& Bytes);

  // Where the automation socket listens, shown in the connection bar.
  void ShowAutomationEndpoint(const QString& where);

  // The inputs of the frame accepted last, read from the link once: what the In/Out page shows
  // whenever it is up, and what the recorder, the plot and the automation socket were given.
  const device::FrameInputs& Frame() const { return frame_; }
  // The link was lost and is tried again; Button2 stops that.
  bool Reconnecting() const { return FInterface->Reconnecting(); }
  // The port the link opens: the port box's text since its last edit.
  QString PortName() const;
  // Row 0..7's output controls, and the direction its button last sent.
  QCheckBox* OutputOn(int row) const;
  PowerSlider* Power(int row) const;
  QPushButton* Direction(int row) const;
  device::TLDDirection OutputDirection(int row) const;

  // Recording the inputs, one row per accepted frame (MainRecording.cpp).
  void btnRecordClick();
  void btnStopRecordClick();
  void StartRecording(const QString& path);
  void StopRecording();
  bool Recording() const;

  // Writing the log to a file as it grows (MainLogFile.cpp): every line from now on is appended
  // to `path`, after the lines already in the log when `withEarlierLines`.
  void StartLogFile(const QString& path, bool withEarlierLines = false);
  // Also at the window's end, after the link's last lines.
  void StopLogFile();
  bool LoggingToFile() const;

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
  void ShowDirection(int row, device::TLDDirection direction);

  void InterfaceError(device::TLDError Code);
  void InterfaceData();
  void InterfaceConnect();
  void InterfaceDisconnect();
  void InterfaceLog(const std::string& Text);
  // The bytes of a Send or an output command, as a line of their own while the Log page shows
  // them.
  void InterfaceSent(std::span<const std::uint8_t> bytes);
  // A line as the log list and the log events take it (see LogText.h).
  void AppendLog(const std::string& line);

  // Reconnecting by itself (MainReconnect.cpp): the link went down and tries again, or came
  // back up after such a loss; the bar's note says so.
  void BuildReconnect();
  void ShowLinkLost(const QString& portBefore);
  void ShowLinkBack();
  void HideLinkNote();
  // The busy cursor of the operator's Connect, given back before a message box and at the end.
  void EndConnecting();

  void ConnectRecorder();
  void RecordingFailed(const QString& why);
  void UpdateRecordButtons();
  // The Plot page's progress line, from the recorder, once a second while it records
  // (recordingTimer_), so that a frame costs nothing more.
  void ShowRecording();
  void PlotInputs();

  void ConnectLogFile();
  void LogFileFailed(const QString& why);

  LinkFactory createLink_;
  MessageShower showMessage_;
  std::unique_ptr<device::TLDInterface> FInterface;
  FileAsker askRecordingFile_;
  std::unique_ptr<Recorder> recorder_;
  QTimer* recordingTimer_;
  std::unique_ptr<LogFile> logFile_;
  device::FrameInputs frame_;
  std::array<device::TLDDirection, kRows> directions_{};
  HelpWindow* help_ = nullptr;
  bool connecting_ = false;  // the operator's Connect holds the busy cursor
  // When the link went down by itself, while it is tried again.
  std::optional<std::chrono::steady_clock::time_point> lostAt_;
  QTimer* linkNoteTimer_ = nullptr;  // takes the "Reconnected" note away
};

}  // namespace window
