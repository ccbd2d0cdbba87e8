// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/Main.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QStyleOption>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <limits>
#include <string_view>
#include <utility>

#include "device/HexEntry.h"
#include "window/BarNote.h"
#include "window/ComboBoxAccessible.h"
#include "window/EntryPreview.h"
#include "window/HelpWindow.h"
#include "window/LogFile.h"
#include "window/LogList.h"
#include "window/LogPage.h"
#include "window/LogText.h"
#include "window/PlotPage.h"
#include "window/PowerSlider.h"
#include "window/Recorder.h"
#include "window/SendProgress.h"
#include "window/Unshaped.h"

namespace window {

namespace {

constexpr char kCaption[] = "Vantorel 0.3 2002-05-25";
constexpr char kTagProperty[] = "Tag";
constexpr int kInitialPower = 7;
constexpr char kRight[] = "R";
constexpr char kLeft[] = "L";

// The columns of the In/Out page, row 1 first. Row n shows input channel n-1 and drives output
// number n-1.
template <typename T>
using Column = std::array<T * TForm1::*, TForm1::kRows>;

constexpr Column<QCheckBox> kInputOn = {&TForm1::cbIn1, &TForm1::cbIn2, &TForm1::cbIn3,
                                        &TForm1::cbIn4, &TForm1::cbIn5, &TForm1::cbIn6,
                                        &TForm1::cbIn7, &TForm1::cbIn8};
constexpr Column<QLineEdit> kInputValue = {&TForm1::edIn1, &TForm1::edIn2, &TForm1::edIn3,
                                           &TForm1::edIn4, &TForm1::edIn5, &TForm1::edIn6,
                                           &TForm1::edIn7, &TForm1::edIn8};
constexpr Column<QLineEdit> kInputAngle = {&TForm1::edInA1, &TForm1::edInA2, &TForm1::edInA3,
                                           &TForm1::edInA4, &TForm1::edInA5, &TForm1::edInA6,
                                           &TForm1::edInA7, &TForm1::edInA8};
constexpr Column<QCheckBox> kOutputOn = {&TForm1::cbO1, &TForm1::cbO2, &TForm1::cbO3,
                                         &TForm1::cbO4, &TForm1::cbO5, &TForm1::cbO6,
                                         &TForm1::cbO7, &TForm1::cbO8};
constexpr Column<PowerSlider> kPower = {&TForm1::RxSlider1, &TForm1::RxSlider2, &TForm1::RxSlider3,
                                        &TForm1::RxSlider4, &TForm1::RxSlider5, &TForm1::RxSlider6,
                                        &TForm1::RxSlider7, &TForm1::RxSlider8};
constexpr Column<QPushButton> kDirection = {&TForm1::Button10, &TForm1::Button11, &TForm1::Button12,
                                            &TForm1::Button13, &TForm1::Button14, &TForm1::Button15,
                                            &TForm1::Button16, &TForm1::Button17};

// The y of each row's check boxes, edits and slider, and of its direction button.
constexpr std::array<int, TForm1::kRows> kRowY = {31, 63, 94, 126, 156, 187, 218, 250};
constexpr std::array<int, TForm1::kRows> kDirectionY = {32, 63, 95, 126, 157, 188, 220, 251};

// The link keeps the inputs of the frame it accepted last.
device::FrameInputs ReadFrame(const device::TLDInterface& link) {
  device::FrameInputs frame;
  for (int channel = 0; channel < device::protocol::kChannels; ++channel) {
    frame.inputs[static_cast<std::size_t>(channel)] = {.on = link.InputOn(channel),
                                                       .value = link.InputValue(channel),
                                                       .angle = link.InputAngle(channel)};
  }
  frame.stop = link.StopButton();
  return frame;
}

// The colour inside the tab pane, as the style paints it with `palette`: on a change of theme the
// window has its new palette before its children do.
QColor PaneColour(QTabWidget* tabs, const QPalette& palette) {
  QStyleOptionTabWidgetFrame option;
  option.initFrom(tabs);
  option.palette = palette;
  option.rect = QRect(0, 0, 32, 32);
  QImage image(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(palette.color(QPalette::Window));
  QPainter painter(&image);
  tabs->style()->drawPrimitive(QStyle::PE_FrameTabWidget, &option, &painter, tabs);
  painter.end();
  return image.pixelColor(option.rect.center());
}

bool IsRow(int channel) {
  return channel >= 0 && channel < TForm1::kRows;
}

template <typename T>
T* Place(T* widget, const char* name, int x, int y, int width, int height) {
  widget->setObjectName(QString::fromLatin1(name));
  widget->setGeometry(x, y, width, height);
  return widget;
}

// A display of the In/Out page keeps its place in the tab order, but Tab passes it by: it takes
// no input, and a round of Tab through the page's 25 displays to reach the next output was most
// of the page. A click still focuses it (to select and copy a value), and a screen reader still
// reads it.
template <typename T>
T* Display(T* widget) {
  widget->setFocusPolicy(Qt::ClickFocus);
  return widget;
}

QLabel* Heading(QWidget* page, const char* name, const char* text, int x, int y, int width) {
  auto* label = new QLabel(QString::fromLatin1(text), page);
  // The widths fit "MS Sans Serif"; a wider fallback font must not cut the heading off.
  return Place(label, name, x, y, std::max(width, label->sizeHint().width()), 13);
}

// The layout's pixel sizes assume "MS Sans Serif" at 8 points; where it is missing, the
// system's sans-serif at the same size comes closest.
QFont LayoutFont() {
  constexpr int kPointSize = 8;
  const QString family = QStringLiteral("MS Sans Serif");
  if (QFontDatabase::families().contains(family)) {
    return QFont(family, kPointSize);
  }
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setStyleHint(QFont::SansSerif);
  font.setPointSize(kPointSize);
  return font;
}

}  // namespace

void ShowMessage(const QString& text, const QString& reason) {
  // Without a parent the box is centred on the screen and modal for the whole application.
  QMessageBox box(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok);
  box.setInformativeText(reason);
  box.exec();
}

int Tag(const QObject* component) {
  return component->property(kTagProperty).toInt();
}

void SetTag(QObject* component, int tag) {
  component->setProperty(kTagProperty, tag);
}

TForm1::TForm1(LinkFactory createLink, PortLister listPorts, MessageShower showMessage,
               FileAsker askRecordingFile)
    : createLink_(std::move(createLink)),
      showMessage_(std::move(showMessage)),
      askRecordingFile_(std::move(askRecordingFile)),
      recorder_(std::make_unique<Recorder>()),
      logFile_(std::make_unique<LogFile>()) {
  BuildLayout(std::move(listPorts));
  ConnectRecorder();
  ConnectLogFile();
  FormCreate();
}

TForm1::~TForm1() {
  FormDestroy();
  StopLogFile();
  // The controls outlive this body by a moment; none of them may reach a handler, and with it the
  // freed link, while they are taken down.
  for (QObject* child : findChildren<QObject*>()) {
    child->disconnect(this);
  }
}

void TForm1::BuildLayout(PortLister listPorts) {
  SpeakComboBoxNames();  // before the first box is made: Qt keeps the interface it made first
  setObjectName("Form1");
  setWindowTitle(QString::fromLatin1(kCaption));
  setFont(LayoutFont());
  QPalette buttonFace = palette();
  buttonFace.setColor(QPalette::Window, buttonFace.color(QPalette::Button));
  setPalette(buttonFace);
  setAutoFillBackground(true);

  Panel1 = new QFrame(this);
  Panel1->setObjectName("Panel1");
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Panel1->setFixedHeight(41);
  Button2 = Place(new QPushButton("Connect", Panel1), "Button2", 8, 8, 75, 25);
  SetTag(Button2, 0);
  cbComm = new PortBox(std::move(listPorts), Panel1);
  cbComm->setObjectName("cbComm");
  cbComm->move(93, 10);
  cbComm->setFixedWidth(80);
  // No length limit of its own: the line edit's default would cut a long name at 32767 without
  // a word, where the port refuses one longer than the system takes and says why.
  cbComm->lineEdit()->setMaxLength(std::numeric_limits<int>::max());
  // The box and its line edit alike: a screen reader may speak of either, as the box reports
  // the edit as the part that has the focus.
  const QString port = tr("Port");
  cbComm->setAccessibleName(port);
  cbComm->lineEdit()->setAccessibleName(port);
  cbComm->view()->setAccessibleName(tr("Ports"));
  btnHelp = Place(new QPushButton("?", Panel1), "btnHelp", 181, 8, 25, 25);
  btnHelp->setToolTip(tr("Help (F1)"));
  btnHelp->setAccessibleName(tr("Help"));

  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  TabSheet1 = new LogPage(showMessage_);
  TabSheet1->setObjectName("TabSheet1");
  ListBox1 = TabSheet1->List();
  ListBox1->setObjectName("ListBox1");
  ListBox1->SetItemHeight(13);
  TabSheet2 = new QWidget;
  TabSheet2->setObjectName("TabSheet2");
  PageControl1->addTab(TabSheet1, "Log");
  PageControl1->addTab(TabSheet2, "In/Out");
  TabSheet3 = new PlotPage([this] { return FInterface ? FInterface->Now() : 0U; }, showMessage_);
  TabSheet3->setObjectName("TabSheet3");
  PageControl1->addTab(TabSheet3, kPlotCaption);
  PageControl1->setCurrentWidget(TabSheet2);
  BuildInOutPage();
  PaintValueEditsOpaque();

  // The bar keeps its height and takes the full width; the pages take the rest.
  auto* formLayout = new QVBoxLayout(this);
  formLayout->setContentsMargins(0, 0, 0, 0);
  formLayout->setSpacing(0);
  formLayout->addWidget(Panel1);
  formLayout->addWidget(PageControl1, 1);

  setTabOrder(PageControl1, Button2);
  setTabOrder(Button2, cbComm);
  setTabOrder(cbComm, btnHelp);
  // The window opens with the focus first in that order, on the page tabs, not in the port box,
  // where a stray key or arrow would change the port.
  PageControl1->setFocus(Qt::OtherFocusReason);
  BuildReconnect();

  move(252, 113);
  resize(535, 422);

  connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
  connect(btnHelp, &QPushButton::clicked, this, &TForm1::btnHelpClick);
  connect(new QShortcut(QKeySequence::HelpContents, this), &QShortcut::activated, this,
          &TForm1::btnHelpClick);
  connect(cbComm, &QComboBox::editTextChanged, this, &TForm1::cbCommChange);
  // A page that comes up shows the latest frame before it paints: the tab widget has shown it
  // by now, and its paint comes later, from the event loop.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
    if (PageControl1->currentWidget() == TabSheet2) {
      RefreshInputs();
    }
  });
}

void TForm1::BuildInOutPage() {
  QWidget* page = TabSheet2;
  Label5 = Heading(page, "Label5", "Value", 72, 8, 27);
  Label4 = Heading(page, "Label4", "Angle", 136, 8, 27);
  Label1 = Heading(page, "Label1", "On/Off", 248, 8, 33);
  Label2 = Heading(page, "Label2", "Power", 320, 8, 30);
  Label3 = Heading(page, "Label3", " L / R", 440, 9, 28);

  for (int row = 0; row < kRows; ++row) {
    const int y = kRowY[static_cast<std::size_t>(row)];
    const QString number = QString::number(row + 1);
    const auto at = static_cast<std::size_t>(row);

    auto* inputOn = Display(new QCheckBox("In" + number, page));
    inputOn->setLayoutDirection(Qt::RightToLeft);  // the caption stands left of the box
    this->*kInputOn[at] = Place(inputOn, qPrintable("cbIn" + number), 8, y, 41, 17);

    auto* value = Display(new QLineEdit("0", page));
    value->setReadOnly(true);
    LayOutWithoutShaping(value);
    this->*kInputValue[at] = Place(value, qPrintable("edIn" + number), 64, y, 52, 21);

    auto* angle = Display(new QLineEdit("0", page));
    angle->setReadOnly(true);
    LayOutWithoutShaping(angle);
    this->*kInputAngle[at] = Place(angle, qPrintable("edInA" + number), 128, y, 52, 21);

    auto* outputOn = Place(new QCheckBox(page), qPrintable("cbO" + number), 256, y, 25, 17);
    SetTag(outputOn, row);
    this->*kOutputOn[at] = outputOn;

    auto* power = Place(new PowerSlider(kInitialPower, page), qPrintable("RxSlider" + number), 283,
                        y, 150, 40);
    SetTag(power, row);
    this->*kPower[at] = power;

    auto* direction =
        Place(new QPushButton(kRight, page), qPrintable(QString("Button%1").arg(row + 10)), 443,
              kDirectionY[at], 25, 25);
    SetTag(direction, row);
    this->*kDirection[at] = direction;

    // For a screen reader: the captions alone ("R", none at all) do not tell the rows apart.
    inputOn->setAccessibleName(tr("Input %1 on").arg(number));
    value->setAccessibleName(tr("Input %1 value").arg(number));
    angle->setAccessibleName(tr("Input %1 angle").arg(number));
    outputOn->setAccessibleName(tr("Output %1 on").arg(number));
    power->setAccessibleName(tr("Output %1 power").arg(number));
    direction->setAccessibleName(tr("Output %1 direction").arg(number));
    ShowDirection(row, device::dirRight);

    // Connected only now: the initial states above raise nothing.
    connect(outputOn, &QCheckBox::toggled, this, [this, outputOn] { cbO1Click(outputOn); });
    connect(power, &QSlider::valueChanged, this, [this, power] { RxSlider1Change(power); });
    connect(direction, &QPushButton::clicked, this,
            [this, direction] { Button10Click(direction); });
  }

  cbStopInd = Place(Display(new QCheckBox("Stop Button", page)), "cbStopInd", 8, 287, 97, 17);
  edCommand = Place(new QLineEdit(page), "edCommand", 8, 318, 257, 21);
  // No length limit of its own: the line edit's default would cut a pasted sequence at 32767.
  edCommand->setMaxLength(std::numeric_limits<int>::max());
  edCommand->setAccessibleName(tr("Bytes to send, in hexadecimal"));
  btnSend = Place(new QPushButton("Send", page), "btnSend", 280, 318, 75, 25);
  btnSend->setAutoDefault(false);
  connect(btnSend, &QPushButton::clicked, this, &TForm1::btnSendClick);
  lblSends = Place(new EntryPreview(edCommand, page), "lblSends", 362, 316, 165, 28);
  // Made after lblSends, so that it covers the preview while it is shown.
  sendProgress = Place(new SendProgress(page), "sendProgress", 362, 318, 165, 25);
  connect(sendProgress, &SendProgress::CancelClicked, this, [this] { FInterface->CancelSend(); });

  std::vector<QWidget*> order;
  for (const auto& column : kInputOn)
    order.push_back(this->*column);
  for (const auto& column : kInputValue)
    order.push_back(this->*column);
  for (const auto& column : kInputAngle)
    order.push_back(this->*column);
  for (const auto& column : kPower)
    order.push_back(this->*column);
  for (const auto& column : kOutputOn)
    order.push_back(this->*column);
  order.insert(order.end(), {cbStopInd, edCommand, btnSend, sendProgress->CancelButton()});
  for (const auto& column : kDirection)
    order.push_back(this->*column);
  for (std::size_t i = 1; i < order.size(); ++i) {
    setTabOrder(order[i - 1], order[i]);
  }
}

// A new value repaints its edit; an edit that fills its own corners (the style rounds them) with
// the pane's colour is opaque, so the tab pane beneath is not painted again with it. That paint
// was as costly as the edit's own.
void TForm1::PaintValueEditsOpaque() {
  const QColor pane = PaneColour(PageControl1, palette());
  for (const auto* column : {&kInputValue, &kInputAngle}) {
    for (const auto& member : *column) {
      QLineEdit* edit = this->*member;
      // A role the style does not draw the edit with: it takes the frame's colour from Window.
      QPalette palette = edit->palette();
      palette.setColor(QPalette::AlternateBase, pane);
      edit->setPalette(palette);
      edit->setBackgroundRole(QPalette::AlternateBase);
      edit->setAutoFillBackground(true);
    }
  }
}

void TForm1::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The window's own palette is set while it is built, before the edits exist.
  if (TabSheet2 != nullptr &&
      (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange)) {
    PaintValueEditsOpaque();
  }
}

void TForm1::FormCreate() {
  TabSheet2->setEnabled(false);
  FInterface = createLink_();
  FInterface->SetPortName("COM1");
  FInterface->OnError = [this](device::TLDError code) { InterfaceError(code); };
  FInterface->OnData = [this] { InterfaceData(); };
  FInterface->OnConnect = [this] { InterfaceConnect(); };
  FInterface->OnDisconnect = [this] { InterfaceDisconnect(); };
  FInterface->OnLog = [this](const std::string& text) { InterfaceLog(text); };
  FInterface->OnSent = [this](std::span<const std::uint8_t> bytes) { InterfaceSent(bytes); };
  FInterface->OnSendProgress = [this] {
    sendProgress->Show(FInterface->SendProgress().sent, FInterface->SendProgress().asked);
  };
}

void TForm1::FormDestroy() {
  // Freeing the link disconnects it, which raises OnDisconnect once more while every control
  // still exists; the output resets that follow call back into the link through FInterface.
  // So FInterface keeps pointing at the link until its destructor has returned, which
  // unique_ptr::reset would not do: it clears the pointer first.
  delete FInterface.get();
  (void)FInterface.release();
}

void TForm1::Button2Click() {
  if (Tag(Button2) == 1 || FInterface->Reconnecting()) {
    FInterface->Disconnect();
  } else {
    // The handshake holds the window's thread: the caption is painted now, or never.
    Button2->setText(tr("Connecting…"));
    Button2->repaint();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    connecting_ = true;
    FInterface->Connect();
    EndConnecting();
  }
}

void TForm1::cbCommChange(const QString& text) {
  const std::string name = text.toStdString();
  // Another port stops the attempts, and the window goes down as on Disconnect.
  if (name != FInterface->PortName() && FInterface->Reconnecting()) {
    FInterface->Disconnect();
  }
  FInterface->SetPortName(name);
}

void TForm1::InterfaceError(device::TLDError Code) {
  emit ErrorRaised(Code);
  // While the link tries again by itself, the bar's note says so: no box piles up.
  if (FInterface->Reconnecting()) {
    return;
  }
  switch (Code) {
    case device::leOpenPort:
    case device::leNoContact:
    case device::leSendError: {
      EndConnecting();
      const std::string_view text = device::ErrorMessages[static_cast<std::size_t>(Code)];
      showMessage_(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                   QString::fromStdString(FInterface->ErrorReason()));
      break;
    }
    case device::leChecksum:
    case device::leSynch:
    case device::leStopped:
      break;
  }
}

void TForm1::InterfaceData() {
  frame_ = ReadFrame(*FInterface);
  // Sixteen edits to lay out and paint: while another page is up they wait until it comes up.
  if (PageControl1->currentWidget() == TabSheet2) {
    RefreshInputs();
  }
  recorder_->Add(frame_);
  PlotInputs();
  emit InputsShown();
}

void TForm1::InterfaceConnect() {
  Button2->setText("Disconnect");
  SetTag(Button2, 1);
  TabSheet2->setEnabled(true);
  ShowLinkBack();
  emit PortConnected(QString::fromStdString(FInterface->PortName()));
  emit LinkShown();
}

void TForm1::InterfaceDisconnect() {
  ResetOutputs();
  const bool again = FInterface->Reconnecting();
  // While the link is tried again, the button stops that.
  Button2->setText(again ? "Disconnect" : "Connect");
  SetTag(Button2, 0);
  TabSheet2->setEnabled(false);
  if (again) {
    ShowLinkLost(cbComm->currentText());  // a recording goes on through the gap
  } else {
    HideLinkNote();
    StopRecording();
  }
  TabSheet3->EndFrames();
  emit LinkShown();
}

void TForm1::PlotInputs() {
  std::array<int, kRows> values{};
  std::array<int, kRows> angles{};
  for (std::size_t channel = 0; channel < frame_.inputs.size(); ++channel) {
    values[channel] = frame_.inputs[channel].value;
    angles[channel] = frame_.inputs[channel].angle;
  }
  TabSheet3->AddFrame(values, angles);
}

void TForm1::InterfaceLog(const std::string& Text) {
  AppendLog(WithNameShown(Text, FInterface->PortName()));
}

void TForm1::InterfaceSent(std::span<const std::uint8_t> bytes) {
  // Not a log event for scripts: they take the link's lines, and know what they sent.
  if (TabSheet1->SentBytesShown()) {
    const std::string text = SentText(bytes);
    const std::int64_t arrived = QDateTime::currentMSecsSinceEpoch();
    ListBox1->AppendSent(text, arrived);
    logFile_->Add(text, arrived, true);
  }
}

void TForm1::AppendLog(const std::string& line) {
  // While the view follows the end, the new line becomes the selected one (LogList::Append).
  const std::int64_t arrived = QDateTime::currentMSecsSinceEpoch();
  ListBox1->Append(line, arrived);
  logFile_->Add(line, arrived);
  emit LogAppended(line);
}

void TForm1::RefreshInputs() {
  for (int channel = 0; channel < kRows; ++channel) {
    const device::Input& input = frame_.inputs[static_cast<std::size_t>(channel)];
    ShowInputOn(channel, input.on);
    ShowInputValue(channel, input.value);
    ShowInputAngle(channel, input.angle);
  }
  cbStopInd->setChecked(frame_.stop);
}

void TForm1::ResetOutputs() {
  // Each reset below raises its control's handler, whose command the link drops: by now it is
  // down.
  for (const auto& column : kOutputOn)
    (this->*column)->setChecked(false);
  for (const auto& column : kPower)
    (this->*column)->setValue(kInitialPower);
  for (int row = 0; row < kRows; ++row)
    ShowDirection(row, device::dirRight);
}

// The caption names the direction last sent; a screen reader reads the button's name instead,
// so the direction goes into its description as a word.
void TForm1::ShowDirection(int row, device::TLDDirection direction) {
  const bool right = direction == device::dirRight;
  QPushButton* button = Direction(row);
  button->setText(right ? kRight : kLeft);
  button->setAccessibleDescription(right ? tr("right") : tr("left"));
  directions_[static_cast<std::size_t>(row)] = direction;
}

void TForm1::ShowInputOn(int channel, bool on) {
  if (IsRow(channel))
    (this->*kInputOn[static_cast<std::size_t>(channel)])->setChecked(on);
}

namespace {

// Text := the number, as the original edit control took it: a text equal to the one shown
// changes nothing. QLineEdit lays out and shapes even an unchanged text again, which for the
// sixteen edits of every frame was a sixth of the program's time on the In/Out page.
void ShowNumber(QLineEdit* edit, int number) {
  const QString text = QString::number(number);
  if (edit->text() != text) {
    edit->setText(text);
  }
}

}  // namespace

void TForm1::ShowInputValue(int channel, int value) {
  if (IsRow(channel)) {
    ShowNumber(this->*kInputValue[static_cast<std::size_t>(channel)], value);
  }
}

void TForm1::ShowInputAngle(int channel, int angle) {
  if (IsRow(channel)) {
    ShowNumber(this->*kInputAngle[static_cast<std::size_t>(channel)], angle);
  }
}

// The command is the last step of each output handler: a failed write opens a message box whose
// message loop may refresh or even reset the page before the handler returns.

void TForm1::cbO1Click(QCheckBox* Sender) {
  const device::TLDOutputs outputs = {Tag(Sender)};
  if (Sender->isChecked()) {
    FInterface->OutputsOn(outputs);
  } else {
    FInterface->OutputsOff(outputs);
  }
}

void TForm1::RxSlider1Change(PowerSlider* Sender) {
  const device::TLDOutputs outputs = {Tag(Sender)};
  const auto level = static_cast<std::uint8_t>((Sender->value() & 7) + 1);
  FInterface->SetPower(outputs, level);
}

void TForm1::Button10Click(QPushButton* Sender) {
  const int row = Tag(Sender);
  const device::TLDDirection turned =
      OutputDirection(row) == device::dirRight ? device::dirLeft : device::dirRight;
  ShowDirection(row, turned);
  FInterface->SetDirection({row}, turned);
}

void TForm1::btnHelpClick() {
  if (help_ == nullptr) {
    help_ = new HelpWindow(this);  // made on first use: the tour and its pictures take a moment
  }
  help_->ShowHelp();
}

void TForm1::btnSendClick() {
  if (const auto bytes = device::ParseHexEntry(edCommand->text().toStdString())) {
    SendCommand(*bytes);
  }
}

void TForm1::SendCommand(const device::ByteString& Bytes) {
  if (FInterface->Connected()) {
    FInterface->Send(Bytes);
  }
}

QString TForm1::PortName() const {
  return QString::fromStdString(FInterface->PortName());
}

QCheckBox* TForm1::OutputOn(int row) const {
  return this->*kOutputOn.at(static_cast<std::size_t>(row));
}

PowerSlider* TForm1::Power(int row) const {
  return this->*kPower.at(static_cast<std::size_t>(row));
}

QPushButton* TForm1::Direction(int row) const {
  return this->*kDirection.at(static_cast<std::size_t>(row));
}

device::TLDDirection TForm1::OutputDirection(int row) const {
  return directions_.at(static_cast<std::size_t>(row));
}

void TForm1::ShowAutomationEndpoint(const QString& where) {
  auto* note = new BarNote("Automation: " + where, Panel1);
  note->setObjectName("lblAutomation");
  note->setToolTip("Scripts reach this window at " + where);
  note->setForegroundRole(QPalette::PlaceholderText);
  note->show();
}

}  // namespace window
