// SPDX-License-Identifier: GPL-3.0-or-later
// TForm1's side of recording: the handlers of the Plot page's two buttons, and the log lines and
// message box that tell the operator where the rows go and why a recording stopped. The rows
// themselves are the frames InterfaceData hands to the recorder.
#include <QFileDialog>
#include <QPushButton>
#include <string>

#include "window/LogText.h"
#include "window/Main.h"
#include "window/PlotPage.h"
#include "window/Recorder.h"

namespace window {

QString AskRecordingFile(QWidget* parent) {
  QFileDialog dialog(parent, TForm1::tr("Record to"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilters({TForm1::tr("CSV files (*.csv)"), TForm1::tr("All files (*)")});
  dialog.setDefaultSuffix("csv");
  return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

void TForm1::ConnectRecorder() {
  connect(recorder_.get(), &Recorder::Failed, this, &TForm1::RecordingFailed);
  connect(TabSheet3->btnRecord, &QPushButton::clicked, this, &TForm1::btnRecordClick);
  connect(TabSheet3->btnStopRecord, &QPushButton::clicked, this, &TForm1::btnStopRecordClick);
  UpdateRecordButtons();
}

void TForm1::UpdateRecordButtons() {
  TabSheet3->btnRecord->setEnabled(!Recording());
  TabSheet3->btnStopRecord->setEnabled(Recording());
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
  showMessage_(tr("Recording stopped"), why);
}

}  // namespace window
