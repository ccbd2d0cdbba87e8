// SPDX-License-Identifier: GPL-3.0-or-later
// The window on the offscreen platform, its link on the fakes: a port that records what is
// written, a clock moved by hand and timers fired by hand. Message boxes are recorded, except in
// the one test that opens the real one.

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <functional>
#include <memory>

#include "tests/support/FrameBuilder.h"
#include "tests/support/PaintSpy.h"
#include "tests/support/WindowOnFakes.h"
#include "vantorel/Version.h"
#include "window/HelpWindow.h"
#include "window/LogList.h"
#include "window/Main.h"
#include "window/PowerSlider.h"

using device::ByteString;
using support::WindowOnFakes;
using window::PortBox;
using window::TForm1;

// Drives the main window with widget events and direct calls, and checks what reaches the fake
// port, the log, the recorded message boxes and the controls. Each test builds its own
// WindowOnFakes, so no state passes from one test to the next. Tests of output connect first, note
// how many writes the port has, act, and compare the writes made after that mark, which leaves the
// greeting out. Input runs the other way: a frame is fed and read back from the edits and check
// boxes. Table-driven tests take their rows from the slot of the same name ending in _data, and
// ByteString is registered here so that it can be a column.
Q_DECLARE_METATYPE(ByteString)

class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // QtTest finds tests through this list of private slots and runs them in the order declared. A
  // slot ending in _data is not a test itself: it runs before the slot whose name it extends,
  // which then runs once per row. The two names must therefore match exactly, or QFETCH finds no
  // data.
  void startState();
  void layoutNamesEveryComponent();
  void failedConnect_data();
  void failedConnect();
  void connectEnablesThePageAndKeepsThePageShown();
  void errorsThatOpenNoMessageBox();
  void portChange_data();
  void portChange();
  void typingWhileConnectedReconnectsOnTheFirstKeystroke();
  void portNameShowsInTheLogAsTyped_data();
  void portNameShowsInTheLogAsTyped();
  void portNameReachesThePortWhole_data();
  void portNameReachesThePortWhole();
  void portListOffersTheSystemsPortsAfterTheFour();
  void portListEntriesTellWhatTheyAre();
  void portListIsAsWideAsItsLongestEntry();
  void closingTheWindow_data();
  void closingTheWindow();
  void outputControlsSendTheirCommand_data();
  void outputControlsSendTheirCommand();
  void sliderDraggedSendsOneCommandPerPosition();
  void disconnectResetsOutputsAndWritesNothingAfterTheClosingCommand();
  void acceptedFrameShowsOnThePage();
  void inOutPageCatchesUpBeforeItsFirstPaint();
  void selectedValueSurvivesFramesThatLeaveItAlone();
  void newValueRepaintsItsEditAlone();
  void valueEditLooksAsAPlainEdit();
  void logSelectsEachNewLine();
  void rawEntry_data();
  void rawEntry();
  void rawEntryWithTheLinkDownSendsNothing();
  void sentBytesInTheLog_data();
  void sentBytesInTheLog();
  void helpShowsTheTourItsPicturesAndTheLicence();
  void realMessageBoxKeepsTimersRunning();
};

// Pins the window before any action: the In/Out page is in front but disabled, and the link
// already holds the name COM1 although the port has been neither opened nor written to.
void MainWindowTest::startState() {
  WindowOnFakes rig;
  TForm1& f = *rig.form;
  QCOMPARE(f.windowTitle(), QString("Vantorel 0.3 2002-05-25"));
  QCOMPARE(f.PageControl1->currentWidget(), f.TabSheet2);
  QVERIFY(!f.TabSheet2->isEnabled());
  QCOMPARE(f.PageControl1->tabText(0), QString("Log"));
  QCOMPARE(f.PageControl1->tabText(1), QString("In/Out"));
  QCOMPARE(f.ListBox1->Count(), 0);
  QCOMPARE(f.cbComm->currentText(), QString("COM1"));
  QCOMPARE(f.Button2->text(), QString("Connect"));
  QCOMPARE(window::Tag(f.Button2), 0);
  QVERIFY(rig.port.opened.empty());
  QCOMPARE(rig.link->PortName(), std::string("COM1"));
  QVERIFY(rig.port.writes.empty());
  QVERIFY(rig.messages.texts.isEmpty());
}

// Looks the controls up by object name, so renaming one in the layout fails here. The tag of each
// output control is its row less one, and the commands build on that: row 8 has tag 7, and its bit
// in a command is 1 << 7, or 0x80.
void MainWindowTest::layoutNamesEveryComponent() {
  WindowOnFakes rig;
  TForm1& f = *rig.form;
  for (int n = 1; n <= 8; ++n) {
    const QString row = QString::number(n);
    auto* input = f.findChild<QCheckBox*>("cbIn" + row);
    QVERIFY(input);
    QCOMPARE(input->text(), "In" + row);
    QCOMPARE(f.findChild<QLineEdit*>("edIn" + row)->text(), QString("0"));
    QCOMPARE(f.findChild<QLineEdit*>("edInA" + row)->text(), QString("0"));
    QVERIFY(f.findChild<QLineEdit*>("edIn" + row)->isReadOnly());
    auto* out = f.findChild<QCheckBox*>("cbO" + row);
    QVERIFY(!out->isChecked());
    QCOMPARE(window::Tag(out), n - 1);
    auto* slider = f.findChild<window::PowerSlider*>("RxSlider" + row);
    QCOMPARE(slider->value(), 7);
    QCOMPARE(window::Tag(slider), n - 1);
    // The direction buttons share a number series with other buttons, so row n has Button(n + 9):
    // row 1 is Button10 and row 8 is Button17.
    auto* direction = f.findChild<QPushButton*>(QString("Button%1").arg(n + 9));
    QCOMPARE(direction->text(), QString("R"));
    QCOMPARE(window::Tag(direction), n - 1);
  }
  // Spot checks of fixed positions, taken before the window is shown or resized. RxSlider8 is
  // measured again after the resize, to show that the controls on the page do not stretch with it.
  QCOMPARE(f.cbIn4->geometry(), QRect(8, 126, 41, 17));
  QCOMPARE(f.RxSlider8->geometry(), QRect(283, 250, 150, 40));
  QCOMPARE(f.Button16->geometry(), QRect(443, 220, 25, 25));
  QCOMPARE(f.edCommand->geometry(), QRect(8, 318, 257, 21));
  QCOMPARE(f.btnSend->text(), QString("Send"));
  QCOMPARE(f.cbStopInd->text(), QString("Stop Button"));
  QCOMPARE(f.Button2->geometry(), QRect(8, 8, 75, 25));

  // The bar keeps its height and the pages take the rest when the window grows.
  f.resize(800, 600);
  f.show();
  QVERIFY(QTest::qWaitForWindowExposed(&f));
  // The two heights add up to the window's: 41 for the bar and 559 for the pages make 600.
  QCOMPARE(f.Panel1->geometry(), QRect(0, 0, 800, 41));
  QCOMPARE(f.PageControl1->geometry(), QRect(0, 41, 800, 559));
  QCOMPARE(f.ListBox1->width(), f.TabSheet1->width());
  QCOMPARE(f.RxSlider8->geometry(), QRect(283, 250, 150, 40));
}

// Each row carries a function that spoils the fake port before the click, then the expected
// message texts, the reasons beside them and the whole log. Texts and reasons are parallel lists,
// so a message without a reason still needs an empty string in its place.
void MainWindowTest::failedConnect_data() {
  QTest::addColumn<std::function<void(fakes::FakePort&)>>("fault");
  QTest::addColumn<QStringList>("messages");
  QTest::addColumn<QStringList>("reasons");
  QTest::addColumn<QStringList>("log");

  const QString handle = "Can't create serial port handle";
  const QString opened = "COM1 successfully opened...";
  const QString silent = "Lego Control Box is not responding.";
  const QString inUse = "COM1 is in use by another program; close that program and connect again.";
  QTest::newRow("port does not open")
      << std::function<void(fakes::FakePort&)>([](fakes::FakePort& p) {
           // With neither detail nor reason the user gets the bare message and the log gets the
           // handle line alone. The next two rows add the fields one at a time: reason goes to the
           // message box, detail becomes a second log line.
           p.openResult = {.opened = false, .detail = {}, .reason = {}};
         })
      << QStringList{"Could not open serial port"} << QStringList{""} << QStringList{handle};
  // The reason goes beside the message; the log keeps its one line.
  QTest::newRow("a name that names no port")
      << std::function<void(fakes::FakePort&)>([](fakes::FakePort& p) {
           p.openResult = {.opened = false, .detail = {}, .reason = "There is no port COM1."};
         })
      << QStringList{"Could not open serial port"} << QStringList{"There is no port COM1."}
      << QStringList{handle};
  // The text is captured by value because the function is stored with the row and called from
  // failedConnect, after this slot and its locals are gone.
  QTest::newRow("port in use") << std::function<void(fakes::FakePort&)>([inUse](
                                                                            fakes::FakePort& p) {
    p.openResult = {.opened = false, .detail = inUse.toStdString(), .reason = inUse.toStdString()};
  }) << QStringList{"Could not open serial port"}
                               << QStringList{inUse} << QStringList{handle, inUse};
  // The port opens and nothing is queued as an answer, so the log has the opening line first and
  // the failure after it.
  QTest::newRow("box silent") << std::function<void(fakes::FakePort&)>([](fakes::FakePort&) {})
                              << QStringList{"No contact with the Lego Brick"} << QStringList{""}
                              << QStringList{opened, silent};
  // Five short writes are queued, one for each attempt at the greeting. Each gives its own "Send
  // error" box and "Write failed" line, and only after the fifth does the window give up with "No
  // contact", which makes six messages in all.
  QTest::newRow("every greeting written short")
      << std::function<void(fakes::FakePort&)>(
             [](fakes::FakePort& p) { p.shortWrites.assign(5, 3); })
      << QStringList{"Send error", "Send error", "Send error",
                     "Send error", "Send error", "No contact with the Lego Brick"}
      << QStringList{"", "", "", "", "", ""}
      << QStringList{opened,         "Write failed", "Write failed", "Write failed",
                     "Write failed", "Write failed", silent};
}

void MainWindowTest::failedConnect() {
  QFETCH(std::function<void(fakes::FakePort&)>, fault);
  WindowOnFakes rig;
  // The fault has to be in place before the click, because the click opens the port and sends the
  // greeting before it returns.
  fault(rig.port);

  QTest::mouseClick(rig.form->Button2, Qt::LeftButton);

  QTEST(rig.messages.texts, "messages");
  QTEST(rig.messages.reasons, "reasons");
  QTEST(rig.Log(), "log");
  // Whatever the fault, the window must end as it began: the button offers Connect with tag 0 and
  // the page is disabled, so the next click tries again instead of disconnecting.
  QCOMPARE(rig.form->Button2->text(), QString("Connect"));
  QCOMPARE(window::Tag(rig.form->Button2), 0);
  QVERIFY(!rig.form->TabSheet2->isEnabled());
}

// The Log page is put in front first, since In/Out is the page shown at the start: were connecting
// to switch pages, a test left on In/Out could not tell.
void MainWindowTest::connectEnablesThePageAndKeepsThePageShown() {
  WindowOnFakes rig;
  rig.form->PageControl1->setCurrentWidget(rig.form->TabSheet1);

  rig.Connect();

  QCOMPARE(rig.form->Button2->text(), QString("Disconnect"));
  QCOMPARE(window::Tag(rig.form->Button2), 1);
  QVERIFY(rig.form->TabSheet2->isEnabled());
  QCOMPARE(rig.form->PageControl1->currentWidget(), rig.form->TabSheet1);
  QVERIFY(rig.Log().contains("COM1 successfully opened..."));
  QVERIFY(rig.messages.texts.isEmpty());

  QTest::mouseClick(rig.form->Button2, Qt::LeftButton);
  QCOMPARE(rig.form->Button2->text(), QString("Connect"));
  QCOMPARE(window::Tag(rig.form->Button2), 0);
  QVERIFY(!rig.form->TabSheet2->isEnabled());
  // The last write is the closing command 0x90 0xFF: 0x90 switches outputs off and the mask 0xFF
  // names all eight.
  QCOMPARE(rig.port.writes.back().bytes, (ByteString{0x90, 0xFF}));
}

// Feeds three kinds of trouble in turn and checks that they show in the log or on the page without
// a box. An error box for each bad frame would stand in the way of an operator while frames keep
// coming.
void MainWindowTest::errorsThatOpenNoMessageBox() {
  WindowOnFakes rig;
  rig.Connect();
  ByteString badChecksum = framebuilder::FrameWith(1, {0x10, 0x00});
  // The checksum is the frame's last byte. Flipping one bit of it spoils the frame while its
  // length and header stay right, so it is the checksum test that must refuse it.
  badChecksum.back() ^= 0x01;
  const ByteString stopPressed = framebuilder::FrameWith(2, {0x20, 0x00}, 0x10);
  // A stray byte ahead of a frame: a bad header, the frame is then found one byte on.
  ByteString stray = {0x55};
  const ByteString frame = framebuilder::FrameWith(2, {0x20, 0x00});
  stray.insert(stray.end(), frame.begin(), frame.end());

  // The order matters: the frame with the stop bit comes last, because a later frame without that
  // bit would clear cbStopInd again before it is checked.
  for (const ByteString& bytes : {badChecksum, stray, stopPressed}) {
    rig.port.Feed(bytes);
    rig.clock.Advance(1);
    // Nothing is read until the poll timer fires, and on the fakes it fires only by hand. Several
    // firings for each input leave room for the reader to drop a byte and go on to the frame
    // behind it.
    for (int i = 0; i < 3; ++i)
      rig.timers.Poll().Fire();
  }

  QVERIFY(rig.Log().contains("Checksum error!"));
  QVERIFY(rig.form->cbStopInd->isChecked());
  // The value is the top ten bits of the record's two bytes: 0x2000 is 8192, and 8192 / 64 is 128.
  // FrameWith counts inputs from 0, so index 2 is In3. Finding 128 here shows that reading went on
  // after the bad frame.
  QCOMPARE(rig.form->edIn3->text(), QString("128"));
  QVERIFY(rig.messages.texts.isEmpty());
}

// The rows cover the choices a change of the port box leads to: nothing for the port already in
// use, only a stored name while disconnected, and a close and reopen while connected. The last can
// end either way, depending on whether the new port answers.
void MainWindowTest::portChange_data() {
  QTest::addColumn<bool>("connected");
  QTest::addColumn<int>("pick");  // index in the port box
  QTest::addColumn<bool>("answers");
  QTest::addColumn<QStringList>("opened");
  QTest::addColumn<QString>("button");
  QTest::addColumn<QStringList>("messages");

  QTest::newRow("same port while connected")
      << true << 0 << true << QStringList{"COM1"} << "Disconnect" << QStringList{};
  QTest::newRow("other port while disconnected")
      << false << 2 << true << QStringList{} << "Connect" << QStringList{};
  QTest::newRow("other port while connected, box answers")
      << true << 1 << true << QStringList{"COM1", "COM2"} << "Disconnect" << QStringList{};
  QTest::newRow("other port while connected, no box there")
      << true << 1 << false << QStringList{"COM1", "COM2"} << "Connect"
      << QStringList{"No contact with the Lego Brick"};
}

void MainWindowTest::portChange() {
  QFETCH(bool, connected);
  QFETCH(int, pick);
  QFETCH(bool, answers);
  QFETCH(QStringList, opened);
  QFETCH(QString, button);
  QFETCH(QStringList, messages);
  WindowOnFakes rig;
  if (connected)
    rig.Connect();
  const std::size_t writesBefore = rig.port.writes.size();
  // Queued after the first connection, so this reply is left for the greeting on the newly picked
  // port. Without it the new port stays silent and the window ends disconnected.
  if (answers)
    rig.port.greetingReplies.push_back(fakes::Bytes("$$$"));

  rig.form->cbComm->setCurrentIndex(pick);

  QStringList openedNames;
  for (const std::string& name : rig.port.opened)
    openedNames << QString::fromStdString(name);
  QCOMPARE(openedNames, opened);
  // The link takes the new name in all the rows, also when nothing is opened or the new port
  // fails, so the next click on Connect tries the port that the box shows.
  QCOMPARE(rig.link->PortName(), rig.form->cbComm->itemText(pick).toStdString());
  QCOMPARE(rig.form->Button2->text(), button);
  QCOMPARE(rig.messages.texts, messages);
  if (pick == 0 || !connected) {
    QCOMPARE(rig.port.writes.size(), writesBefore);
  } else {
    // The old port is closed with all outputs off before the new one is opened.
    QCOMPARE(rig.port.writes.at(writesBefore).bytes, (ByteString{0x90, 0xFF}));
  }
}

// Port names and the box's replies reach the log by different ways. A name is text, held as UTF-8
// for the system, and must show as typed; a reply is raw bytes, and each byte shows as one
// character. The rows put the same bytes, C3 A9, through both.
void MainWindowTest::portNameShowsInTheLogAsTyped_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QByteArray>("answer");
  QTest::addColumn<QByteArray>("refusal");  // the port's log line and reason, UTF-8; empty opens
  QTest::addColumn<QStringList>("log");

  const QString handle = "Can't create serial port handle";
  QTest::newRow("a Latin-1 letter") << QString("port-é") << QByteArray("$$$") << QByteArray()
                                    << QStringList{"port-é successfully opened...", "$$$"};
  // The same two bytes from the box are two characters: its reply shows byte for byte.
  QTest::newRow("the reply stays one character a byte")
      << QString("port-é") << QByteArray("\xC3\xA9$$$") << QByteArray()
      << QStringList{"port-é successfully opened...", QString::fromLatin1("\xC3\xA9$$$")};
  QTest::newRow("a path with two such letters")
      << QString("/tmp/é/é") << QByteArray("$$$") << QByteArray()
      << QStringList{"/tmp/é/é successfully opened...", "$$$"};
  QTest::newRow("the port's own line")
      << QString("port-é") << QByteArray() << QString("port-é is in use.").toUtf8()
      << QStringList{handle, "port-é is in use."};
  // The log holds Latin-1 only: the rest has a defined stand-in.
  QTest::newRow("letters beyond Latin-1") << QString("порт") << QByteArray("$$$") << QByteArray()
                                          << QStringList{"???? successfully opened...", "$$$"};
}

void MainWindowTest::portNameShowsInTheLogAsTyped() {
  QFETCH(QString, name);
  QFETCH(QByteArray, answer);
  QFETCH(QByteArray, refusal);
  WindowOnFakes rig;
  if (!refusal.isEmpty()) {
    // The same text serves as detail and as reason, so a single row checks the conversion from
    // UTF-8 on both ways out, the log line and the message box.
    rig.port.openResult = {
        .opened = false, .detail = refusal.toStdString(), .reason = refusal.toStdString()};
  }
  QStringList events;
  connect(rig.form.get(), &TForm1::LogAppended, this,
          [&events](const std::string& line) { events << QString::fromLatin1(line); });
  rig.form->cbComm->setEditText(name);

  rig.Connect(answer.constData());

  QCOMPARE(rig.port.opened.back(), name.toStdString());  // the system gets the name's UTF-8
  QTEST(rig.Log(), "log");
  QTEST(events, "log");  // the automation's log events take the lines as the list does
  if (!refusal.isEmpty()) {
    QCOMPARE(rig.messages.reasons, QStringList{name + " is in use."});
  }
}

// The port is the one to refuse a name it cannot open, and to say why: the window passes on
// what was typed, however long and whatever it holds.
void MainWindowTest::portNameReachesThePortWhole_data() {
  QTest::addColumn<QString>("name");
  // The line edit's own limit would cut it at 32767 characters without a word.
  QTest::newRow("100000 characters") << QString(100000, 'x');
  // Built from pieces because a plain literal would end at the NUL. The result has 11 characters,
  // and the comparison below is between std::string values, which count the NUL and what follows
  // it.
  QTest::newRow("a NUL inside") << QString("/dev/null") + QChar(0) + QString("x");
}

void MainWindowTest::portNameReachesThePortWhole() {
  QFETCH(QString, name);
  WindowOnFakes rig;

  rig.form->cbComm->setEditText(name);
  rig.Connect();

  QCOMPARE(rig.port.opened.back(), name.toStdString());
}

// Each keystroke in the edit is a change of port. With all the text selected, the first key
// replaces "COM1" by "t" while the link is up, which closes COM1 and tries "t". That fails and
// leaves the link down, so the later keystrokes open nothing and only one message appears.
void MainWindowTest::typingWhileConnectedReconnectsOnTheFirstKeystroke() {
  WindowOnFakes rig;
  rig.Connect();
  QLineEdit* edit = rig.form->cbComm->lineEdit();
  edit->selectAll();

  QTest::keyClicks(edit, "ttyUSB0");

  // "t" was tried at once and found no box; the rest of the name was only stored.
  QCOMPARE(rig.port.opened, (std::vector<std::string>{"COM1", "t"}));
  QCOMPARE(rig.link->PortName(), std::string("ttyUSB0"));
  QCOMPARE(rig.messages.texts, QStringList{"No contact with the Lego Brick"});
  QCOMPARE(rig.form->Button2->text(), QString("Connect"));
}

// The list is rebuilt each time the popup opens. The fixed four stay in front and the system's
// ports of the moment follow, so a port that has gone since the last opening disappears from it.
void MainWindowTest::portListOffersTheSystemsPortsAfterTheFour() {
  WindowOnFakes rig;
  rig.systemPorts = {"/dev/ttyACM0", "/dev/ttyUSB0"};
  rig.form->show();
  QVERIFY(QTest::qWaitForWindowExposed(rig.form.get()));
  // The spy is on the signal that a change of port comes with. Rebuilding the items could emit it
  // as rows go and come, and while connected that would close and reopen the port in use.
  QSignalSpy edits(rig.form->cbComm, &QComboBox::editTextChanged);

  rig.form->cbComm->showPopup();
  rig.form->cbComm->hidePopup();
  rig.systemPorts = {"/dev/ttyUSB1"};
  rig.form->cbComm->showPopup();
  rig.form->cbComm->hidePopup();

  QStringList items;
  for (int i = 0; i < rig.form->cbComm->count(); ++i)
    items << rig.form->cbComm->itemText(i);
  QCOMPARE(items, (QStringList{"COM1", "COM2", "COM3", "COM4", "/dev/ttyUSB1"}));
  // The lister is handed the names already in the list, and they are the fixed four alone: ports
  // found at the first opening are not passed on at the second.
  QCOMPARE(rig.listedAsked, (std::vector<std::string>{"COM1", "COM2", "COM3", "COM4"}));
  QCOMPARE(rig.form->cbComm->currentText(), QString("COM1"));
  QCOMPARE(edits.count(), 0);  // refreshing the list is no change of port

  rig.form->cbComm->setCurrentIndex(4);
  QCOMPARE(rig.link->PortName(), std::string("/dev/ttyUSB1"));

  // Opened again with another port ahead of it, the list still stands on the port in use.
  rig.systemPorts = {"/dev/ttyACM0", "/dev/ttyUSB1"};
  rig.form->cbComm->showPopup();
  rig.form->cbComm->hidePopup();
  // The port moved from row 4 to row 5 because another now stands ahead of it. The selection must
  // follow the name, not the row, or the box would show /dev/ttyACM0 while the link still held
  // /dev/ttyUSB1.
  QCOMPARE(rig.form->cbComm->currentIndex(), 5);
  QCOMPARE(rig.form->cbComm->currentText(), QString("/dev/ttyUSB1"));
  QCOMPARE(rig.link->PortName(), std::string("/dev/ttyUSB1"));
}

// An entry has three texts: the label shown in the list, the tooltip, and the name that goes into
// the edit and to the link. For the simulated box label and name differ, so mixing them up would
// open a port called "Simulated box (boxsim)".
void MainWindowTest::portListEntriesTellWhatTheyAre() {
  WindowOnFakes rig;
  const std::string simulated = "/run/user/1000/vantorel-ports/boxsim";
  rig.systemEntries = {
      {.name = "/dev/ttyUSB0",
       .label = "/dev/ttyUSB0",
       .toolTip = "/dev/ttyUSB0\nFT232R USB UART\nMade by FTDI\nSerial number A50285BI"},
      {.name = simulated, .label = "Simulated box (boxsim)", .toolTip = simulated}};
  rig.Connect();
  PortBox* box = rig.form->cbComm;
  box->showPopup();
  box->hidePopup();

  // Reads the display role from the model. itemText would not do, because in an editable combo box
  // it gives the text meant for the edit field, which is the port's name.
  const auto shown = [box](int row) { return box->model()->index(row, 0).data().toString(); };
  QCOMPARE(shown(4), QString("/dev/ttyUSB0"));
  QCOMPARE(box->itemData(4, Qt::ToolTipRole).toString(),
           QString("/dev/ttyUSB0\nFT232R USB UART\nMade by FTDI\nSerial number A50285BI"));
  QCOMPARE(shown(5), QString("Simulated box (boxsim)"));
  QCOMPARE(box->itemData(5, Qt::ToolTipRole).toString(), QString::fromStdString(simulated));
  QCOMPARE(box->toolTip(), QString("COM1"));

  // Picking the simulated box is a change of port to its path, and to nothing else.
  QSignalSpy edits(box, &QComboBox::editTextChanged);
  box->setCurrentIndex(5);
  // Exactly one change is wanted. If the label passed through the edit before the path did, the
  // link, which is up, would try to open the label as a port first.
  QCOMPARE(edits.count(), 1);
  QCOMPARE(edits.at(0).at(0).toString(), QString::fromStdString(simulated));
  QCOMPARE(box->currentText(), QString::fromStdString(simulated));
  QCOMPARE(rig.link->PortName(), simulated);
  QCOMPARE(rig.port.opened, (std::vector<std::string>{"COM1", simulated}));
  QCOMPARE(box->toolTip(), QString::fromStdString(simulated));

  // Opened again, the list stands on it.
  box->showPopup();
  box->hidePopup();
  QCOMPARE(box->currentIndex(), 5);
  QCOMPARE(rig.link->PortName(), simulated);
}

// The box itself is only 80 pixels wide, far too narrow for a by-id path, so the popup must take
// its width from the entries. Both are measured, as widening the box would also make the path
// readable but would break the bar's layout.
void MainWindowTest::portListIsAsWideAsItsLongestEntry() {
  WindowOnFakes rig;
  const QString longest = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
  rig.systemPorts = {longest.toStdString(), "/dev/ttyUSB1"};
  rig.form->show();
  QVERIFY(QTest::qWaitForWindowExposed(rig.form.get()));

  rig.form->cbComm->showPopup();
  QWidget* popup = rig.form->cbComm->view()->window();
  QVERIFY(popup->isVisible());
  QVERIFY2(popup->width() > rig.form->cbComm->view()->fontMetrics().horizontalAdvance(longest),
           qPrintable(QString::number(popup->width())));
  rig.form->cbComm->hidePopup();
  QCOMPARE(rig.form->cbComm->width(), 80);
}

// While connected, setting cbO1 sends 91 01 and closing sends 90 FF. The reset of cbO1 must add no
// 90 01 after that. While disconnected nothing is written at all.
void MainWindowTest::closingTheWindow_data() {
  QTest::addColumn<bool>("connected");
  QTest::addColumn<ByteString>("lastWrites");
  QTest::newRow("connected") << true << ByteString{0x91, 0x01, 0x90, 0xFF};
  QTest::newRow("disconnected") << false << ByteString{};
}

void MainWindowTest::closingTheWindow() {
  QFETCH(bool, connected);
  QFETCH(ByteString, lastWrites);
  WindowOnFakes rig;
  if (connected)
    rig.Connect();
  const std::size_t writesBefore = rig.port.writes.size();
  // A checked output: its reset shows that InterfaceDisconnect ran while the controls existed.
  rig.form->cbO1->setChecked(true);
  int resets = 0;
  QObject::connect(rig.form->cbO1, &QCheckBox::toggled, [&](bool on) { resets += on ? 0 : 1; });

  // The form is destroyed here and not left to the end of the test, since the results are read
  // afterwards and the lambda on cbO1 refers to a local counter that must still exist.
  rig.form.reset();

  QCOMPARE(rig.port.WrittenAfter(writesBefore), lastWrites);
  // One reset is expected in both rows: the outputs are put back even when there was no connection
  // to close.
  QCOMPARE(resets, 1);
  QVERIFY(!rig.port.isOpen);
}

// Commands are two bytes, the second a mask with the row's bit. The first is 91 for on, 90 for
// off, B0 plus the level for power, 94 for direction L and 93 for R. So RxSlider2 moved from 7 to
// 6 sends B6 02.
void MainWindowTest::outputControlsSendTheirCommand_data() {
  using Act = std::function<void(TForm1&)>;
  QTest::addColumn<Act>("act");
  QTest::addColumn<ByteString>("sent");

  QTest::newRow("cbO3 on") << Act([](TForm1& f) { QTest::mouseClick(f.cbO3, Qt::LeftButton); })
                           << ByteString{0x91, 0x04};
  QTest::newRow("cbO3 on and off") << Act([](TForm1& f) {
    QTest::mouseClick(f.cbO3, Qt::LeftButton);
    QTest::mouseClick(f.cbO3, Qt::LeftButton);
  }) << ByteString{0x91, 0x04, 0x90, 0x04};
  QTest::newRow("RxSlider8 to 0 (Home)")
      << Act([](TForm1& f) { QTest::keyClick(f.RxSlider8, Qt::Key_Home); })
      << ByteString{0xB0, 0x80};
  QTest::newRow("RxSlider8 to 0 then 7 (End)") << Act([](TForm1& f) {
    QTest::keyClick(f.RxSlider8, Qt::Key_Home);
    QTest::keyClick(f.RxSlider8, Qt::Key_End);
  }) << ByteString{0xB0, 0x80, 0xB7, 0x80};
  QTest::newRow("RxSlider2 one to the left")
      << Act([](TForm1& f) { QTest::keyClick(f.RxSlider2, Qt::Key_Left); })
      << ByteString{0xB6, 0x02};
  // A command goes out on a change of value, not on each call, so setting the value already held
  // stays silent.
  QTest::newRow("RxSlider2 set to the value it holds")
      << Act([](TForm1& f) { f.RxSlider2->setValue(7); }) << ByteString{};
  // -3 is brought up to the minimum 0 before the command is built, giving B0 with row 5's mask
  // 0x10. Unclamped, the level would be added to B0 and give another command byte, AD.
  QTest::newRow("RxSlider5 set past the end is clamped")
      << Act([](TForm1& f) { f.RxSlider5->setValue(-3); }) << ByteString{0xB0, 0x10};
  QTest::newRow("Button10 once") << Act([](TForm1& f) {
    QTest::mouseClick(f.Button10, Qt::LeftButton);
  }) << ByteString{0x94, 0x01};
  QTest::newRow("Button10 twice") << Act([](TForm1& f) {
    QTest::mouseClick(f.Button10, Qt::LeftButton);
    QTest::mouseClick(f.Button10, Qt::LeftButton);
  }) << ByteString{0x94, 0x01, 0x93, 0x01};
  // These boxes show what the brick reports, so clicking them must not reach the port.
  QTest::newRow("input column and stop box send nothing") << Act([](TForm1& f) {
    QTest::mouseClick(f.cbIn2, Qt::LeftButton);
    QTest::mouseClick(f.cbStopInd, Qt::LeftButton);
  }) << ByteString{};
}

void MainWindowTest::outputControlsSendTheirCommand() {
  using Act = std::function<void(TForm1&)>;
  QFETCH(Act, act);
  QFETCH(ByteString, sent);
  WindowOnFakes rig;
  rig.form->show();
  QVERIFY(QTest::qWaitForWindowExposed(rig.form.get()));
  rig.Connect();
  const std::size_t writesBefore = rig.port.writes.size();

  act(*rig.form);

  // WrittenAfter joins the bytes of the later writes into one string, which hides where one write
  // ends and the next begins. The loop below checks that apart.
  QCOMPARE(rig.port.WrittenAfter(writesBefore), sent);
  // One command per write.
  for (std::size_t i = writesBefore; i < rig.port.writes.size(); ++i) {
    QCOMPARE(rig.port.writes[i].bytes.size(), std::size_t{2});
  }
}

// A drag gives many mouse moves for each position the slider can take. Only a change of position
// may send, so the many small moves from 7 down to 0 give seven commands, B6 to B0, with row 3's
// mask 0x04.
void MainWindowTest::sliderDraggedSendsOneCommandPerPosition() {
  WindowOnFakes rig;
  rig.form->show();
  QVERIFY(QTest::qWaitForWindowExposed(rig.form.get()));
  rig.Connect();
  const std::size_t writesBefore = rig.port.writes.size();
  window::PowerSlider* slider = rig.form->RxSlider3;
  // The style works out the handle's place from this option and not from the widget. initFrom
  // fills in only the general widget state, so the orientation, range and position are copied by
  // hand and must agree with the slider, which stands at 7.
  QStyleOptionSlider option;
  option.initFrom(slider);
  option.orientation = Qt::Horizontal;
  option.minimum = 0;
  option.maximum = 7;
  option.sliderPosition = option.sliderValue = 7;
  const QRect handle =
      slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
  const QPoint start = handle.center();

  QTest::mousePress(slider, Qt::LeftButton, {}, start);
  // Left by small steps to the far end, as a hand drags.
  for (int x = start.x(); x >= 0; x -= 3) {
    // Built by hand so that the event says the left button is held during the move. The button
    // that caused the event is NoButton, as Qt has it for moves.
    QMouseEvent move(QEvent::MouseMove, QPointF(x, start.y()),
                     slider->mapToGlobal(QPointF(x, start.y())), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(slider, &move);
  }
  QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(0, start.y()));

  QCOMPARE(slider->value(), 0);
  QCOMPARE(rig.port.WrittenAfter(writesBefore),
           (ByteString{0xB6, 0x04, 0xB5, 0x04, 0xB4, 0x04, 0xB3, 0x04, 0xB2, 0x04, 0xB1, 0x04, 0xB0,
                       0x04}));
}

// Disconnecting sends 90 FF, closes the port and puts the controls back to their defaults. Those
// resets fire the same change handlers as a user's click, so they must come when the link no
// longer writes; otherwise cbO2 would send 90 02 after the closing command.
void MainWindowTest::disconnectResetsOutputsAndWritesNothingAfterTheClosingCommand() {
  WindowOnFakes rig;
  rig.Connect();
  rig.form->cbO2->setChecked(true);
  rig.form->cbO5->setChecked(true);
  rig.form->RxSlider6->setValue(3);
  rig.form->Button13->click();
  QCOMPARE(rig.form->Button13->text(), QString("L"));

  QTest::mouseClick(rig.form->Button2, Qt::LeftButton);

  QCOMPARE(rig.port.writes.back().bytes, (ByteString{0x90, 0xFF}));
  // Looks at all the writes since the start and not just the last, so that one made on a closed
  // port shows up wherever it fell.
  for (const auto& write : rig.port.writes)
    QVERIFY(write.whileOpen);
  QVERIFY(!rig.form->cbO2->isChecked());
  QVERIFY(!rig.form->cbO5->isChecked());
  QCOMPARE(rig.form->RxSlider6->value(), 7);
  QCOMPARE(rig.form->Button13->text(), QString("R"));
  QVERIFY(rig.messages.texts.isEmpty());

  // Nothing is replayed to the box on the next connect.
  const std::size_t writesBefore = rig.port.writes.size();
  rig.Connect();
  QCOMPARE(rig.port.writes.size(), writesBefore + 1);  // the greeting only
}

// A record is two bytes. The top ten bits are the value: 0x2E41 / 64 is 185 and 0xFFC0 / 64 is
// 1023. The low bits carry the rotation steps, counted up by the window from frame to frame.
void MainWindowTest::acceptedFrameShowsOnThePage() {
  WindowOnFakes rig;
  rig.Connect();
  std::array<framebuilder::Record, 8> records{};
  records[3] = {0x2E, 0x41};  // on, 185, one step down from 0
  records[0] = {0xFF, 0xC0};  // off, 1023, no steps
  rig.Feed(framebuilder::Frame(0x10, records));

  TForm1& f = *rig.form;
  QVERIFY(f.cbIn4->isChecked());
  QCOMPARE(f.edIn4->text(), QString("185"));
  // The counter runs from 0 to 15 and wraps: one step down from 0 is 15. The second frame holds
  // the same record, and its step counts again, which gives 14.
  QCOMPARE(f.edInA4->text(), QString("15"));
  QVERIFY(!f.cbIn1->isChecked());
  QCOMPARE(f.edIn1->text(), QString("1023"));
  QCOMPARE(f.edInA1->text(), QString("0"));
  QVERIFY(f.cbStopInd->isChecked());

  rig.Feed(framebuilder::Frame(0x00, records));
  QVERIFY(!f.cbStopInd->isChecked());
  QCOMPARE(f.edInA4->text(), QString("14"));

  // The inputs keep their last values through a disconnect.
  QTest::mouseClick(f.Button2, Qt::LeftButton);
  QCOMPARE(f.edIn4->text(), QString("185"));
  QVERIFY(f.cbIn4->isChecked());
}

// While another page is up, frames leave the In/Out page's inputs alone; the page shows the
// latest of them as it comes up, before it paints.
void MainWindowTest::inOutPageCatchesUpBeforeItsFirstPaint() {
  WindowOnFakes rig;
  TForm1& f = *rig.form;
  f.show();
  QVERIFY(QTest::qWaitForWindowExposed(&f));
  rig.Connect();
  f.PageControl1->setCurrentWidget(f.TabSheet1);
  // Lets the events of the page change run, so that no paint left over from In/Out being in front
  // is counted by the spies set up later.
  QCoreApplication::processEvents();

  std::array<framebuilder::Record, 8> records{};
  records[3] = {0x2E, 0x41};  // on, 185, one step down from 0
  records[0] = {0xFF, 0xC0};  // off, 1023
  rig.Feed(framebuilder::Frame(0x00, records));
  rig.Feed(framebuilder::Frame(0x10, records));  // the stop button, and In4 one more step down
  QCOMPARE(f.edIn4->text(), QString("0"));
  QVERIFY(!f.cbStopInd->isChecked());

  support::PaintSpy edit(f.edIn4);
  support::PaintSpy stop(f.cbStopInd);
  f.PageControl1->setCurrentWidget(f.TabSheet2);
  // Changing the page only schedules its painting, which waits for the event loop. With both
  // counts still 0, the values checked next are known to be in place before the first paint, so
  // the old ones never flash up.
  QCOMPARE(edit.paints, 0);
  QCOMPARE(stop.paints, 0);
  QVERIFY(f.cbIn4->isChecked());
  QCOMPARE(f.edIn4->text(), QString("185"));
  // Both frames came while the page was hidden, and both steps count: 0, 15, 14. Keeping just the
  // last frame and applying it on return would give 15.
  QCOMPARE(f.edInA4->text(), QString("14"));
  QCOMPARE(f.edIn1->text(), QString("1023"));
  QVERIFY(!f.cbIn1->isChecked());
  QVERIFY(f.cbStopInd->isChecked());
  QTRY_VERIFY(edit.paints > 0 && stop.paints > 0);

  // Up again, the page follows each frame at once.
  records[3] = {0x2E, 0x80};  // on, 186
  rig.Feed(framebuilder::Frame(0x00, records));
  QCOMPARE(f.edIn4->text(), QString("186"));
  QVERIFY(!f.cbStopInd->isChecked());
}

// A new value repaints its edit, not the tab pane beneath it, and the edit's corners still show
// the pane's colour around it.
void MainWindowTest::newValueRepaintsItsEditAlone() {
  WindowOnFakes rig;
  TForm1& f = *rig.form;
  f.show();
  QVERIFY(QTest::qWaitForWindowExposed(&f));
  rig.Connect();
  std::array<framebuilder::Record, 8> records{};
  records[3] = {0x2E, 0x40};  // 185
  rig.Feed(framebuilder::Frame(0x00, records));
  // Runs the paints that connecting and the first frame have caused, so that the spies below start
  // from a window at rest.
  QCoreApplication::processEvents();

  support::PaintSpy pane(f.PageControl1);
  support::PaintSpy page(f.TabSheet2);
  support::PaintSpy edit(f.edIn4);
  // Only the value differs from the record before, 0x2E40 to 0x2E80. The step bits are zero in
  // both and the input stays on, so edIn4 is the one control with something new to show.
  records[3] = {0x2E, 0x80};  // on, 186
  rig.Feed(framebuilder::Frame(0x00, records));
  QTRY_COMPARE(edit.paints, 1);
  // Gives a late repaint of the pane or page the chance to arrive before the zero counts are
  // checked.
  QCoreApplication::processEvents();
  QCOMPARE(f.edIn4->text(), QString("186"));
  QCOMPARE(pane.paints, 0);
  QCOMPARE(page.paints, 0);

  // Grabbing renders the widgets again and sends them paint events, so it must come after the
  // paint counts have been compared.
  const QImage shown = f.PageControl1->grab().toImage();
  const QRect at(f.edIn4->mapTo(f.PageControl1, QPoint(0, 0)), f.edIn4->size());
  // The reference is the pane's colour two pixels left of the edit at half its height. An edit
  // that filled its whole rectangle with its own background would show a different colour in the
  // corners.
  const QColor around = shown.pixelColor(at.left() - 2, at.top() + at.height() / 2);
  for (const QPoint corner : {at.topLeft(), at.topRight(), at.bottomLeft(), at.bottomRight()}) {
    QCOMPARE(shown.pixelColor(corner), around);
  }
}

// The value edits paint their own background; they must look as a plain edit on the pane looks,
// enabled or not, with the keyboard focus or without.
void MainWindowTest::valueEditLooksAsAPlainEdit() {
  WindowOnFakes rig;
  TForm1& f = *rig.form;
  f.show();
  QVERIFY(QTest::qWaitForWindowExposed(&f));
  // A child of the same page, so it is disabled and enabled with it and takes the same palette. It
  // is declared after the rig and so destroyed before it; were the form to go first, it would try
  // to delete this object, which is not on the heap.
  QLineEdit plain(f.TabSheet2);
  plain.setGeometry(380, 300, f.edIn4->width(), f.edIn4->height());  // a free spot on the pane
  plain.setReadOnly(true);
  plain.show();
  const auto shown = [&f](QWidget* edit) {
    // Grabs from the tab control and cuts out the edit's area, so the pane behind the corners is
    // in the picture. Grabbing the edit alone would leave out what it is drawn over.
    return f.PageControl1->grab(QRect(edit->mapTo(f.PageControl1, QPoint(0, 0)), edit->size()))
        .toImage();
  };
  const auto same = [&] {
    plain.setText(f.edIn4->text());
    return shown(f.edIn4) == shown(&plain);
  };
  QVERIFY(same());  // disabled, before the link is up
  rig.Connect();
  QVERIFY(same());
  QPalette darker = f.palette();  // a change of theme while the program runs
  darker.setColor(QPalette::Button, QColor(120, 110, 100));
  darker.setColor(QPalette::Window, QColor(120, 110, 100));
  f.setPalette(darker);
  // An edit that had kept a background made for the first palette would differ from the plain one
  // here.
  QVERIFY(same());
  f.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&f));
  f.edIn4->setFocus();
  QTRY_VERIFY(f.edIn4->hasFocus());
  // Only one widget can have the focus, so the two cannot be compared side by side. The picture of
  // one is kept while the focus moves to the other.
  const QImage focused = shown(f.edIn4);
  plain.setFocus();
  QTRY_VERIFY(plain.hasFocus());
  QCOMPARE(shown(&plain), focused);
}

// An operator who selects a value to copy it keeps the selection while new frames change other
// inputs only: a text equal to the one shown is left alone, as the original edit control did.
void MainWindowTest::selectedValueSurvivesFramesThatLeaveItAlone() {
  // Setting a QLineEdit's text drops its selection even when the text is the same. Frames arrive
  // all the time, so the window has to compare before it sets, and the selections made here show
  // whether it does.
  WindowOnFakes rig;
  rig.Connect();
  std::array<framebuilder::Record, 8> records{};
  records[3] = {0x2E, 0x40};  // on, 185, no steps
  rig.Feed(framebuilder::Frame(0x00, records));
  TForm1& f = *rig.form;
  f.edIn4->selectAll();
  f.edInA4->selectAll();

  records[0] = {0x10, 0x00};  // In1 to 64; In4 as before
  rig.Feed(framebuilder::Frame(0x00, records));
  QCOMPARE(f.edIn1->text(), QString("64"));
  QCOMPARE(f.edIn4->selectedText(), QString("185"));
  QCOMPARE(f.edInA4->selectedText(), QString("0"));

  records[3] = {0x2E, 0x80};  // 186
  rig.Feed(framebuilder::Frame(0x00, records));
  QCOMPARE(f.edIn4->text(), QString("186"));
}

void MainWindowTest::logSelectsEachNewLine() {
  WindowOnFakes rig;
  rig.form->PageControl1->setCurrentWidget(rig.form->TabSheet2);
  rig.Connect();
  // Connecting leaves at least two lines, the opening line and the box's reply. The count is taken
  // as it stands, so more lines on connecting would not upset the checks that follow. Rows count
  // from 0, so the last is lines - 1.
  const int lines = rig.form->ListBox1->Count();
  QVERIFY(lines >= 2);
  QCOMPARE(rig.form->ListBox1->CurrentRow(), lines - 1);
  rig.Feed(framebuilder::FrameWith(1, {0x01, 0x00}));
  QCOMPARE(rig.form->ListBox1->Count(), lines + 1);
  QCOMPARE(rig.form->ListBox1->CurrentRow(), lines);
  // Bytes show in hex without a leading zero, each followed by a space, the last one included. The
  // single 1 is the record's byte 0x01, and FE is the checksum that brings the sum to FF.
  QCOMPARE(rig.form->ListBox1->Line(lines), QString("0 0 0 0 0 0 0 0 0 0 1 0 0 0 0 0 0 0 FE "));
}

// Characters that are no hex digits are skipped and the digits left are paired from the start,
// whatever the spacing. An odd number of digits sends nothing, since the pairing would be in
// doubt.
void MainWindowTest::rawEntry_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("sends");
  QTest::addColumn<ByteString>("bytes");
  QTest::addColumn<QString>("says");  // the line beside Send, as the text is typed

  const QString odd = "Odd number of hex digits: Send sends nothing";
  const QString none = "No hex digit: Send sends nothing";
  QTest::newRow("91 ff") << "91 ff" << true << ByteString{0x91, 0xFF} << "Sends 2 bytes: 91 FF";
  QTest::newRow("90FF") << "90FF" << true << ByteString{0x90, 0xFF} << "Sends 2 bytes: 90 FF";
  QTest::newRow("9 1, f-f") << "9 1, f-f" << true << ByteString{0x91, 0xFF}
                            << "Sends 2 bytes: 91 FF";
  QTest::newRow("b3 01") << "b3 01" << true << ByteString{0xB3, 0x01} << "Sends 2 bytes: B3 01";
  QTest::newRow("00") << "00" << true << ByteString{0x00} << "Sends 1 byte: 00";
  // The 0 of the prefix is itself a digit and only the x is skipped, so 0, 9, 1 make three digits.
  QTest::newRow("0x91") << "0x91" << false << ByteString{} << odd;
  // Six digits, 0 0 9 0 1 0, pair up as 00 90 10: the prefixes shift the pairs, so the bytes are
  // not the 09 and 10 that the eye reads. The line beside Send lets the user see this before
  // sending.
  QTest::newRow("0x09 0x10") << "0x09 0x10" << true << ByteString{0x00, 0x90, 0x10}
                             << "Sends 3 bytes: 00 90 10";
  QTest::newRow("123") << "123" << false << ByteString{} << odd;
  // The e is a hex digit and the other letters are not, so the count is one, which is odd.
  QTest::newRow("hello") << "hello" << false << ByteString{} << odd;
  // No digits is an even number, so this is not refused like an odd one: the port gets a write of
  // zero bytes for each click. The next row does the same, though its hint says that nothing is
  // sent.
  QTest::newRow("(empty)") << "" << true << ByteString{} << "";
  QTest::newRow("zz") << "zz" << true << ByteString{} << none;
  // The full-width letters and the umlaut are skipped, which leaves 1 and 2 for the byte 0x12.
  // Only ASCII digits and letters count.
  QTest::newRow("non-ASCII letters are no digits")
      << QString::fromUtf8("ä1ＡＢ2ß") << true << ByteString{0x12} << "Sends 1 byte: 12";
  // A long paste: its count, and its start to check by eye.
  QTest::newRow("100,000 digits") << QString(100'000, '7') << true << ByteString(50'000, 0x77)
                                  << "Sends 50000 bytes: " + QStringList(8, "77").join(' ') +
                                         QString::fromUtf8(" …");
}

void MainWindowTest::rawEntry() {
  QFETCH(QString, text);
  QFETCH(bool, sends);
  QFETCH(ByteString, bytes);
  QFETCH(QString, says);
  WindowOnFakes rig;
  rig.form->show();
  QVERIFY(QTest::qWaitForWindowExposed(rig.form.get()));
  rig.Connect();
  const std::size_t writesBefore = rig.port.writes.size();
  rig.form->edCommand->setText(text);
  QCOMPARE(rig.form->lblSends->text(), says);

  QTest::mouseClick(rig.form->btnSend, Qt::LeftButton);
  // The second click shows that the entry stays and can be sent again as it is. This is why two
  // writes are expected.
  QTest::mouseClick(rig.form->btnSend, Qt::LeftButton);

  QCOMPARE(rig.port.writes.size(), writesBefore + (sends ? 2 : 0));
  for (std::size_t i = writesBefore; i < rig.port.writes.size(); ++i) {
    QCOMPARE(rig.port.writes[i].bytes, bytes);  // all of them in one write, each click
  }
  QCOMPARE(rig.form->edCommand->text(), text);
  QVERIFY(rig.messages.texts.isEmpty());
  QVERIFY(!rig.form->cbO1->isChecked());  // output rows do not follow raw commands
}

void MainWindowTest::sentBytesInTheLog_data() {
  QTest::addColumn<bool>("shown");
  QTest::newRow("off: the log as ever") << false;
  QTest::newRow("on: a line for each") << true;
}

// Each Send and output command gets its line while "Show sent bytes" is on; the keep-alive never,
// nor what the link drops while down.
void MainWindowTest::sentBytesInTheLog() {
  QFETCH(bool, shown);
  WindowOnFakes rig;
  rig.form->TabSheet1->SetSentBytesShown(shown);
  rig.Connect();
  // Taken after connecting, so lines from the connection itself stay out of the comparison, and
  // only what the steps below add is judged.
  const QStringList before = rig.Log();

  rig.form->cbO3->click();
  rig.form->edCommand->setText("91 ff");
  rig.form->btnSendClick();
  rig.form->edCommand->setText("91 ff 0");  // an odd digit: Send sends nothing
  rig.form->btnSendClick();
  rig.timers.KeepAlive().Fire();
  // Disconnecting writes 90 FF to the port, yet the expected list has no line for it: only the
  // output command and the raw entry are shown.
  QTest::mouseClick(rig.form->Button2, Qt::LeftButton);  // the resets after it send nothing

  QStringList sent;
  if (shown) {
    sent << QStringLiteral("\u2192 91 04") << QStringLiteral("\u2192 91 FF");
  }
  QCOMPARE(rig.Log(), before + sent);
}

void MainWindowTest::rawEntryWithTheLinkDownSendsNothing() {
  WindowOnFakes rig;
  rig.form->edCommand->setText("91 ff");
  // Calls the handler itself and not the button, so the test does not rest on the button being
  // disabled while the link is down.
  rig.form->btnSendClick();
  QVERIFY(rig.port.writes.empty());
  QVERIFY(rig.messages.texts.isEmpty());
  QCOMPARE(rig.form->edCommand->text(), QString("91 ff"));
}

// Opening a modal box blocks Button2Click until it is closed, so the box has to be read and closed
// from a timer inside its own event loop. A box that stopped the timers would never be closed by
// this test.
void MainWindowTest::realMessageBoxKeepsTimersRunning() {
  WindowOnFakes rig(WindowOnFakes::Boxes::kReal);
  rig.port.openResult = {.opened = false, .detail = {}, .reason = "There is no port COM1."};

  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(1);
  QString shown;
  // -1 stands for "box not seen yet". The first time the closer finds the box it notes the tick
  // count and the texts, and it presses OK only five ticks later: seen at tick 12, the box is
  // closed from tick 17 on.
  int ticksWhenShown = -1;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr)
      return;
    if (ticksWhenShown < 0) {
      ticksWhenShown = ticks;
      shown = box->text() + "|" + box->informativeText();
    } else if (ticks >= ticksWhenShown + 5) {
      box->button(QMessageBox::Ok)->click();
    }
  });
  closer.start(5);

  rig.form->Button2Click();  // returns only once the box is closed

  QCOMPARE(shown, QString("Could not open serial port|There is no port COM1."));
  QVERIFY(ticks >= ticksWhenShown + 5);
  QVERIFY(QApplication::activeModalWidget() == nullptr);
}

// F1 and the bar's "?" open the same help window: the README's tour with every picture it names
// found inside the program, and the About page with the build and the licence's text.
void MainWindowTest::helpShowsTheTourItsPicturesAndTheLicence() {
  WindowOnFakes rig;
  rig.form->show();
  QVERIFY(QTest::qWaitForWindowExposed(rig.form.get()));
  QTest::keyClick(rig.form.get(), Qt::Key_F1);
  // The window is looked up as a child of the form, which exists only after the first request for
  // help. The key click has returned by now, so showing help does not block.
  auto* help = rig.form->findChild<window::HelpWindow*>();
  QVERIFY(help != nullptr);
  QVERIFY(help->isVisible());

  auto* tour = help->findChild<QTextBrowser*>("helpTour");
  QVERIFY(tour->toPlainText().contains("A short tour"));
  QVERIFY(tour->toPlainText().contains("Driving it from a script"));
  int pictures = 0;
  for (QTextBlock block = tour->document()->begin(); block.isValid(); block = block.next()) {
    for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
      const QTextCharFormat format = fragment.fragment().charFormat();
      if (format.isImageFormat()) {
        const QString name = format.toImageFormat().name();
        // loadResource is what the browser itself calls to draw a picture. A null result means
        // that the name in the text matches nothing built into the program, and the message then
        // gives that name.
        QVERIFY2(!tour->loadResource(QTextDocument::ImageResource, QUrl(name)).isNull(),
                 qPrintable(name));
        ++pictures;
      }
    }
  }
  // Without the count, a tour that had lost its pictures would pass, as the loop would have
  // nothing to check. Adding a picture to the tour means changing this number.
  QCOMPARE(pictures, 4);  // the tour's pictures in the README

  // Closing must only hide the window, because the same pointer is used again below. A single
  // HelpWindow under the form after the second request shows that it was opened again and not
  // built anew.
  help->close();
  QTest::mouseClick(rig.form->btnHelp, Qt::LeftButton);
  QVERIFY(help->isVisible());
  QCOMPARE(rig.form->findChildren<window::HelpWindow*>().size(), 1);
  const QString about = help->findChild<QLabel*>("aboutSummary")->text();
  QVERIFY(about.contains(vantorel::kVersion));
  QVERIFY(about.contains(vantorel::kCommit));
  QVERIFY(about.contains("GPL-3.0-or-later"));
  QVERIFY(help->findChild<QPlainTextEdit*>("aboutLicence")
              ->toPlainText()
              .contains("GNU GENERAL PUBLIC LICENSE"));
}

// Supplies main with a QApplication, which the widgets need. The class with Q_OBJECT stands in
// this .cpp and not in a header, so its generated moc code has to be included at the end, after
// the class is complete.
QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
