// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The "Plot" page: the strip chart of the eight inputs, with the choice of span, Pause, the
// angles on or off, the time axis's way of counting, saving the picture, the recording buttons
// and the line that tells how a recording goes.

#include <QString>
#include <QWidget>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>

#include "window/MessageShower.h"
#include "window/StatusLine.h"
#include "window/StripChart.h"

class QCheckBox;
class QComboBox;
class QPushButton;

namespace window {

class PlotPage : public QWidget {
  Q_OBJECT

 public:
  // `clock` stamps the samples (the link's tick counter); `showMessage` reports a picture that
  // could not be saved.
  PlotPage(StripChart::Clock clock, MessageShower showMessage, QWidget* parent = nullptr);

  // One accepted frame's inputs.
  void AddFrame(const std::array<int, StripChart::kInputs>& values,
                const std::array<int, StripChart::kInputs>& angles);
  // The link went down.
  void EndFrames();

  // A PNG picture is this many times the chart's size on the screen unless asked otherwise:
  // sharp in a printed report.
  static constexpr int kDefaultPictureScale = 2;

  // Writes the chart as it stands to `path`, an SVG file if the name ends in ".svg" and a PNG
  // image (`scale` times the chart's size on screen) otherwise, through a temporary file beside
  // it that takes its place only when whole (SaveFile.h). The picture has a caption above the
  // chart that says what it shows (StripChart::Caption); the SVG file has it as its description
  // and the PNG image as its "Description" text. On failure the file is left as it was and the
  // message box says why; returns whether it worked.
  bool SavePicture(const QString& path, int scale = kDefaultPictureScale);

  // What lblRecording says of a recording that runs: its file's name, the rows written, the time
  // since its start and the file's size ("run.csv: 1,234 rows, 2:05, 156.0 kB").
  static QString RecordingProgress(const QString& path, std::int64_t rows,
                                   std::chrono::milliseconds elapsed, std::int64_t bytes);
  // Shows a recording's progress under the chart, the path in full in its tooltip.
  void ShowRecording(const QString& path, std::int64_t rows, std::chrono::milliseconds elapsed,
                     std::int64_t bytes);
  // No recording runs.
  void HideRecording();

  StripChart* chart;
  QComboBox* cbSpan;      // "10 s", "1 min", "10 min"
  QPushButton* btnPause;  // checkable
  QCheckBox* cbAngles;    // the angles on the right axis
  QComboBox* cbTimeAxis;  // "Seconds back", "Time of day"
  QPushButton* btnSavePicture;
  QPushButton* btnRecord;
  QPushButton* btnStopRecord;  // enabled only while recording
  StatusLine* lblRecording;    // shown only while recording

 private:
  void btnSavePictureClick();
  // A picture's size before it is scaled: the chart's, with its caption's block above it.
  QSize PictureSize(const QString& caption) const;

  MessageShower showMessage_;
};

}  // namespace window
