// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/PlotPage.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QStandardPaths>
#include <QSvgGenerator>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "window/FocusedWheel.h"
#include "window/SaveFile.h"

namespace window {

namespace {

// Lays out a page round one strip chart and, on request, writes that chart to a picture file. The
// controls above the chart act on it through connections made in the constructor, while the
// recording buttons get their click handlers from TForm1, which also feeds the progress line.
// Saving asks for a path and, for an image, a size; SavePicture then draws the caption and the
// chart with one routine for both formats and hands the writing to SaveFile.
struct SpanChoice {
  const char* text;
  std::int64_t ms;
};
constexpr std::array<SpanChoice, 3> kSpans = {
    {{"10 s", 10'000}, {"1 min", 60'000}, {"10 min", 600'000}}};
// An index into kSpans, and so also the combo box's row: 1 is the one-minute span.
constexpr int kFirstSpan = 1;

// The file dialog hands the chosen filter back as this same text, which btnSavePictureClick
// compares to pick a suffix.
constexpr char kPngFilter[] = "PNG image (*.png)";
constexpr char kSvgFilter[] = "SVG image (*.svg)";

// Bounds both the sizes offered in the dialog and the scale SavePicture accepts.
constexpr int kLargestPictureScale = 4;
constexpr int kCaptionGap = 6;  // pixels around the caption of a saved picture

// An SVG drawing, by its name; anything else is a PNG image.
bool IsSvg(const QString& path) {
  // Takes what follows the last dot, in either case: "run.v2.SVG" is a drawing.
  return QFileInfo(path).suffix().compare("svg", Qt::CaseInsensitive) == 0;
}

// The caption's block above the chart in a picture `width` wide: its text wraps to the width.
QRect CaptionRect(const QFontMetrics& metrics, const QString& caption, int width) {
  // The width decides where lines break; 10'000 is just ample height to wrap into. In a picture
  // 400 wide the text wraps at 388, and text 30 high makes a block of 42.
  const QRect text =
      metrics.boundingRect(QRect(0, 0, width - 2 * kCaptionGap, 10'000), Qt::TextWordWrap, caption);
  return {0, 0, width, text.height() + 2 * kCaptionGap};
}

}  // namespace

PlotPage::PlotPage(StripChart::Clock clock, MessageShower showMessage, QWidget* parent)
    : QWidget(parent), showMessage_(std::move(showMessage)) {
  chart = new StripChart(
      std::move(clock), [] { return QDateTime::currentMSecsSinceEpoch(); }, this);
  chart->setObjectName("chart");
  chart->setAccessibleName("Inputs over time");

  auto* spanLabel = new QLabel("Span:", this);
  cbSpan = new QComboBox(this);
  cbSpan->setObjectName("cbSpan");
  cbSpan->setAccessibleName("Span");
  cbSpan->view()->setAccessibleName(tr("Spans"));
  for (const SpanChoice& span : kSpans) {
    // The milliseconds travel with the row as its data, so the handler below needs no lookup in
    // kSpans.
    cbSpan->addItem(span.text, QVariant::fromValue(span.ms));
  }
  TakeWheelOnlyWhenFocused(cbSpan);
  spanLabel->setBuddy(cbSpan);
  btnPause = new QPushButton("Pause", this);
  btnPause->setObjectName("btnPause");
  btnPause->setCheckable(true);
  cbAngles = new QCheckBox("Angles", this);
  cbAngles->setObjectName("cbAngles");
  auto* timeAxisLabel = new QLabel(tr("Time:"), this);
  cbTimeAxis = new QComboBox(this);
  cbTimeAxis->setObjectName("cbTimeAxis");
  cbTimeAxis->setAccessibleName(tr("Time axis"));
  cbTimeAxis->view()->setAccessibleName(tr("Time axes"));
  cbTimeAxis->addItem(tr("Seconds back"), static_cast<int>(TimeAxis::kSecondsBack));
  cbTimeAxis->addItem(tr("Time of day"), static_cast<int>(TimeAxis::kTimeOfDay));
  TakeWheelOnlyWhenFocused(cbTimeAxis);
  timeAxisLabel->setBuddy(cbTimeAxis);
  btnSavePicture = new QPushButton("Save picture…", this);
  btnSavePicture->setObjectName("btnSavePicture");
  btnRecord = new QPushButton("Record…", this);
  btnRecord->setObjectName("btnRecord");
  btnStopRecord = new QPushButton("Stop", this);
  btnStopRecord->setObjectName("btnStopRecord");
  // Nothing records yet; from here on TForm1::UpdateRecordButtons switches this button and
  // btnRecord in opposition.
  btnStopRecord->setEnabled(false);
  lblRecording = new StatusLine(this);
  lblRecording->setObjectName("lblRecording");
  lblRecording->hide();
  for (QPushButton* button : {btnPause, btnSavePicture, btnRecord, btnStopRecord}) {
    button->setAutoDefault(false);
  }

  // The view's controls above the chart, what writes files below it: two short rows keep the
  // window as narrow as the In/Out page lets it be.
  auto* view = new QHBoxLayout;
  view->addWidget(spanLabel);
  view->addWidget(cbSpan);
  view->addWidget(btnPause);
  view->addWidget(cbAngles);
  view->addWidget(timeAxisLabel);
  view->addWidget(cbTimeAxis);
  view->addStretch(1);
  auto* files = new QHBoxLayout;
  files->addWidget(btnSavePicture);
  files->addStretch(1);
  files->addWidget(btnRecord);
  files->addWidget(btnStopRecord);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addLayout(view);
  layout->addWidget(chart, 1);
  layout->addWidget(lblRecording);
  layout->addLayout(files);

  // Tab goes as the page reads: the view's controls, the chart, what writes files.
  setTabOrder(cbTimeAxis, chart);
  setTabOrder(chart, btnSavePicture);

  // Chosen before the handler is connected, so the chart has to be given the same span directly on
  // the next line.
  cbSpan->setCurrentIndex(kFirstSpan);
  chart->SetSpan(kSpans[kFirstSpan].ms);
  connect(cbSpan, &QComboBox::currentIndexChanged, this,
          [this](int index) { chart->SetSpan(cbSpan->itemData(index).toLongLong()); });
  connect(btnPause, &QPushButton::toggled, chart, &StripChart::SetPaused);
  connect(cbAngles, &QCheckBox::toggled, chart, &StripChart::SetAnglesShown);
  connect(cbTimeAxis, &QComboBox::currentIndexChanged, this, [this](int index) {
    chart->SetTimeAxis(static_cast<TimeAxis>(cbTimeAxis->itemData(index).toInt()));
  });
  connect(btnSavePicture, &QPushButton::clicked, this, &PlotPage::btnSavePictureClick);
}

void PlotPage::AddFrame(const std::array<int, StripChart::kInputs>& values,
                        const std::array<int, StripChart::kInputs>& angles) {
  chart->Add(values, angles);
}

void PlotPage::EndFrames() {
  chart->End();
}

// Whole seconds are cut, not rounded: 1,999 ms shows as 0:01. Hours appear from the sixtieth
// minute on: 125 s gives "2:05", and 3,725 s is 62 minutes and gives "1:02:05".
QString PlotPage::RecordingProgress(const QString& path, std::int64_t rows,
                                    std::chrono::milliseconds elapsed, std::int64_t bytes) {
  const QLocale locale;
  const QString rowsText = rows == 1 ? tr("1 row") : tr("%1 rows").arg(locale.toString(rows));
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
  const auto minutes = seconds / 60;
  const QString time =
      minutes < 60 ? QString("%1:%2").arg(minutes).arg(seconds % 60, 2, 10, QLatin1Char('0'))
                   : QString("%1:%2:%3")
                         .arg(minutes / 60)
                         .arg(minutes % 60, 2, 10, QLatin1Char('0'))
                         .arg(seconds % 60, 2, 10, QLatin1Char('0'));
  // SI units count in thousands: 156,000 bytes read "156.0 kB".
  const QString size = locale.formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
  // The four texts go in with one call, so a "%2" within a file name is left alone instead of
  // being filled in.
  return tr("%1: %2, %3, %4").arg(QFileInfo(path).fileName(), rowsText, time, size);
}

void PlotPage::ShowRecording(const QString& path, std::int64_t rows,
                             std::chrono::milliseconds elapsed, std::int64_t bytes) {
  lblRecording->setText(RecordingProgress(path, rows, elapsed, bytes));
  lblRecording->setToolTip(tr("Recording to %1").arg(QDir::toNativeSeparators(path)));
  lblRecording->show();
}

void PlotPage::HideRecording() {
  lblRecording->hide();
  lblRecording->setText({});
}

void PlotPage::btnSavePictureClick() {
  // Goes in as the preselected filter and comes back as the one the operator chose.
  QString filter = kPngFilter;
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  QString path =
      QFileDialog::getSaveFileName(this, "Save picture", QDir(folder).filePath("plot.png"),
                                   QString("%1;;%2").arg(kPngFilter, kSvgFilter), &filter);
  // The dialog was cancelled.
  if (path.isEmpty()) {
    return;
  }
  // The filter matters only for a name without a suffix: "plot" under the SVG filter becomes
  // "plot.svg". A typed suffix stays, and anything but svg, such as "plot.jpg", is written as PNG
  // data.
  if (QFileInfo(path).suffix().isEmpty()) {
    path += filter == kSvgFilter ? ".svg" : ".png";
  }
  const bool svg = IsSvg(path);
  int scale = kDefaultPictureScale;
  if (!svg) {
    // An image has a size of its own; an SVG drawing scales to whatever it is shown at.
    QStringList sizes;
    const QSize picture = PictureSize(chart->Caption(chart->size()));
    for (int s = 1; s <= kLargestPictureScale; ++s) {
      sizes << tr("%1 × %2 pixels (%3 × the screen)")
                   .arg(picture.width() * s)
                   .arg(picture.height() * s)
                   .arg(s);
    }
    bool ok = false;
    // Row 0 is scale 1, so the default scale of 2 preselects row 1. The list is not editable, so
    // the text returned is one of its rows and the search below finds it.
    const QString size = QInputDialog::getItem(this, tr("Picture size"), tr("Size of the image:"),
                                               sizes, kDefaultPictureScale - 1, false, &ok);
    if (!ok) {
      return;
    }
    scale = static_cast<int>(sizes.indexOf(size)) + 1;
  }
  // The result can be dropped: SavePicture has already shown the operator a failure.
  SavePicture(path, scale);
}

// Unscaled pixels: a chart of 600 by 300 under a caption block of 42 gives 600 by 342.
QSize PlotPage::PictureSize(const QString& caption) const {
  return chart->size() +
         QSize(0, CaptionRect(chart->fontMetrics(), caption, chart->width()).height());
}

bool PlotPage::SavePicture(const QString& path, int scale) {
  const QSize chartSize = chart->size();
  const QString caption = chart->Caption(chartSize);
  const QRect captionRect = CaptionRect(chart->fontMetrics(), caption, chartSize.width());
  const QSize size = PictureSize(caption);
  const QString title = tr("Vantorel: the inputs over time");
  // Works in unscaled chart pixels for both formats; the SVG view box and the image's pixel ratio
  // do the scaling.
  const auto draw = [&](QPainter& painter) {
    painter.fillRect(captionRect, chart->palette().window());
    painter.setPen(chart->palette().color(QPalette::WindowText));
    painter.setFont(chart->font());
    painter.drawText(captionRect.adjusted(kCaptionGap, kCaptionGap, -kCaptionGap, -kCaptionGap),
                     Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter, caption);
    // Render draws from the origin, so the origin moves below the caption first.
    painter.translate(0, captionRect.height());
    chart->Render(painter, chartSize);
  };
  const bool svg = IsSvg(path);
  const QString reason = SaveFile(path, [&](QIODevice& file) {
    if (svg) {
      QSvgGenerator generator;
      generator.setOutputDevice(&file);
      generator.setSize(size);
      generator.setViewBox(QRect(QPoint(0, 0), size));
      // Font sizes in points turn into pixels by this resolution. With the chart's own value the
      // caption takes the room CaptionRect measured for it on the screen.
      generator.setResolution(chart->logicalDpiX());
      generator.setTitle(title);
      generator.setDescription(caption);
      QPainter painter;
      if (!painter.begin(&generator)) {
        return false;
      }
      draw(painter);
      return painter.end();
    }
    // Holds for callers that pass their own scale: 0 becomes 1, and 9 becomes 4.
    const qreal ratio = std::clamp(scale, 1, kLargestPictureScale);
    QImage image(size * ratio, QImage::Format_RGB32);
    // At ratio 2 a 600 by 342 picture has 1200 by 684 pixels, while the painter still counts 600
    // by 342. Without it the drawing would fill only the top left quarter.
    image.setDevicePixelRatio(ratio);
    image.setText("Title", title);
    image.setText("Description", caption);
    image.setText("Software", "Vantorel");
    QPainter painter(&image);
    draw(painter);
    // Painting must be finished before the encoder reads the image.
    painter.end();
    return image.save(&file, "PNG");
  });
  if (reason.isEmpty()) {
    return true;
  }
  showMessage_(QString("Could not save the picture to %1").arg(path), reason);
  return false;
}

}  // namespace window
