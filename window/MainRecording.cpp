// SPDX-License-Identifier: GPL-3.0-or-later
// TForm1's side of recording: the handlers of the Plot page's two buttons, the log lines and
// message box that tell the operator where the rows go and why a recording stopped, and the Plot
// page's progress line and tab mark while one runs. The rows themselves are the frames
// InterfaceData hands to the recorder.
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <string>

#include "window/LogText.h"
#include "window/Main.h"
#include "window/PlotPage.h"
#include "window/Recorder.h"

namespace window {

namespace {

constexpr int kProgressEveryMs = 1000;

}  // namespace

QString OfferedRecordingPath(const QDateTime& now) {
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  const QDir folder =
      !documents.isEmpty() && QFileInfo(documents).isDir() ? QDir(documents) : QDir::home();
  return folder.filePath(now.toString(QStringLiteral("'vantorel-'yyyy-MM-dd-HHmm'.csv'")));
}

QString AskRecordingFile(QWidget* parent) {
  QFileDialog dialog(parent, "Record to");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilters({"CSV files (*.csv)", "All files (*)"});
  dialog.setDefaultSuffix("csv");
  const QFileInfo offered(OfferedRecordingPath(QDateTime::currentDateTime()));
  dialog.setDirectory(offered.path());
  dialog.selectFile(offered.fileName());
  return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

void TForm1::ConnectRecorder() {
  recordingTimer_ = new QTimer(this);
  recordingTimer_->setObjectName("recordingTimer");
  recordingTimer_->setInterval(kProgressEveryMs);
  connect(recordingTimer_, &QTimer::timeout, this, &TForm1::ShowRecording);
  connect(recorder_.get(), &Recorder::Failed, this, &TForm1::RecordingFailed);
  connect(TabSheet3->btnRecord, &QPushButton::clicked, this, &TForm1::btnRecordClick);
  connect(TabSheet3->btnStopRecord, &QPushButton::clicked, this, &TForm1::btnStopRecordClick);
  UpdateRecordButtons();
}

void TForm1::UpdateRecordButtons() {
  const bool recording = Recording();
  TabSheet3->btnRecord->setEnabled(!recording);
  TabSheet3->btnStopRecord->setEnabled(recording);
  if (recording) {
    recordingTimer_->start();
  } else {
    recordingTimer_->stop();
  }
  // Set here and not each second: a new caption lays the tab bar out and paints it again.
  const int tab = PageControl1->indexOf(TabSheet3);
  const QString path = QDir::toNativeSeparators(QString::fromStdString(recorder_->Path()));
  // A mark beside the caption, which stays the page's name; a screen reader reads a word.
  PageControl1->setTabText(tab, recording ? tr("\u25CF %1").arg(kPlotCaption) : kPlotCaption);
  PageControl1->setTabToolTip(tab, recording ? tr("Recording to %1").arg(path) : QString());
  PageControl1->tabBar()->setAccessibleTabName(
      tab, recording ? tr("%1, recording").arg(kPlotCaption) : QString());
  ShowRecording();
}

void TForm1::ShowRecording() {
  if (!Recording()) {
    TabSheet3->HideRecording();
    return;
  }
  TabSheet3->ShowRecording(QString::fromStdString(recorder_->Path()), recorder_->Rows(),
                           recorder_->Elapsed(), recorder_->FileBytes());
}

void TForm1::btnRecordClick() {
  // The dialog's own message loop keeps the link running; a recording started meanwhile (by a
  // script) is stopped by the new one.
  if (const QString path = askRecordingFile_(this); !path.isEmpty()) {
    StartRecording(path);
  }
}

void TForm1::btnStopRecordClick() {
  StopRecording();
}

void TForm1::StartRecording(const QString& path) {
  StopRecording();
  recorder_->Start(path.toStdString());
  UpdateRecordButtons();
  // The window's own lines go into the log list the way the link's do.
  AppendLog("Recording to " + LogText(path));
}

void TForm1::StopRecording() {
  if (!recorder_->Recording()) {
    return;
  }
  recorder_->Stop();
  UpdateRecordButtons();
  AppendLog("Recording stopped: " + std::to_string(recorder_->Rows()) + " rows in " +
            LogText(QString::fromStdString(recorder_->Path())));
}

bool TForm1::Recording() const {
  return recorder_->Recording();
}

void TForm1::RecordingFailed(const QString& why) {
  UpdateRecordButtons();
  AppendLog("Recording stopped: " + LogText(why));
  showMessage_("Recording stopped", why);
}

}  // namespace window
