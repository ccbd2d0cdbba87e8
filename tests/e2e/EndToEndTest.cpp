// SPDX-License-Identifier: GPL-3.0-or-later
// The real window on the real serial layer and Qt timers, against the simulated box on a
// pseudo-terminal. Only the message box is replaced, by a recorder: a modal box would wait for
// a click.
//
// Waits are generous, since the box runs at the line's own pace; the few figures checked against
// the clock (keep-alive period, the silence limit) are those that the operator would notice.

#include <sys/resource.h>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

#include "device/Protocol.h"
#include "sim/Box.h"
#include "tests/e2e/Station.h"
#include "window/LogList.h"
#include "window/Main.h"
#include "window/PowerSlider.h"

using Clock = std::chrono::steady_clock;
using sim::Received;
using support::kWaitMs;
using support::ManualBox;
using support::Station;
using window::TForm1;
namespace protocol = device::protocol;

// The output state and the byte vector are columns of the data table for
// outputControlsReachTheBox. QTest stores and fetches such values through Qt's meta-type system,
// which these declarations make the two types known to.
Q_DECLARE_METATYPE(sim::Output)
Q_DECLARE_METATYPE(std::vector<std::uint8_t>)

namespace {

// The mask has to match exactly, so an outputs-off with 0xFF is the command for all eight outputs
// and one with 0x00 is not mistaken for it.
bool IsCommand(const Received& r, std::uint8_t command, std::uint8_t mask) {
  return r.kind == Received::Kind::Command && r.command == command && r.mask == mask;
}

// One notch of the mouse wheel at `pos` inside `window`, delivered as Qt delivers a real one: a
// widget that takes the focus by the wheel takes it first, then the widget under the pointer gets
// the notch and each one that ignores it passes it on to its parent. Returns the widgets that saw
// it, in order; the last one took it unless it is the window.
QList<QWidget*> WheelNotch(QWidget* window, QPoint pos, int angle) {
  // childAt gives null where no child lies under the point, and the next line uses the result at
  // once: `pos` has to lie over a child widget.
  QWidget* under = window->childAt(pos);
  QPoint local = under->mapFrom(window, pos);
  for (QWidget* w = under; w != nullptr; w = w->parentWidget()) {
    // A widget with a focus proxy hands its focus on, so the proxy's policy is the one that
    // counts.
    const QWidget* decides = w->focusProxy() != nullptr ? w->focusProxy() : w;
    // Qt::WheelFocus is several bits, shared in part with the policies for tab and click. Only the
    // comparison with the whole value tells it apart: a StrongFocus widget would pass a plain
    // non-zero test.
    if ((decides->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus) {
      w->setFocus(Qt::MouseFocusReason);
      break;
    }
    if (w->isWindow()) {
      break;
    }
  }
  QList<QWidget*> seen;
  for (QWidget* w = under; w != nullptr; w = w->parentWidget()) {
    // Each widget gets a new event, since the position has to be in its own coordinates and the
    // accepted flag of the last one must not carry over. The angle counts eighths of a degree: 120
    // is one notch of 15 degrees.
    QWheelEvent notch(local, w->mapToGlobal(local), QPoint(), QPoint(0, angle), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    seen << w;
    QApplication::sendEvent(w, &notch);
    if (notch.isAccepted() || w->isWindow()) {
      break;
    }
    // Converted while `w` is still the child; the loop then steps to the parent, for which the
    // point now holds.
    local = w->mapToParent(local);
  }
  return seen;
}

// User and system time of the whole process, all threads together, in seconds. The tests use only
// the difference of two readings: a loop that spins through one second of waiting would add about
// 1000 ms, against the 50 ms they allow.
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

// QTest runs each private slot as a test, and a slot ending in _data first, to supply the rows for
// its namesake. A test with a box declares it before the station, so that the window is destroyed
// first and the box outlives it. ConnectTo settles the attempt before it returns, so Connected can
// be checked straight away. What depends on the window's timers or reading is awaited with the
// QTRY macros, which keep the event loop turning.
class EndToEndTest : public QObject {
  Q_OBJECT

 private slots:
  void connectFramesAndDisconnect();
  void outputControlsReachTheBox_data();
  void outputControlsReachTheBox();
  void keepAliveEvery1900ms();
  void lostContact_data();
  void lostContact();
  void portChangeWhileConnected();
  void secondWindowIsRefusedThePort();
  void boxThatNeverAnswers();
  void aNameThatNamesNoPortSaysWhyBesideTheMessage();
  void rawEntryOf100000CharactersGoesOutWhole();
  void wheelOverThePortBoxChangesThePortOnlyWithTheFocus();
};

void EndToEndTest::connectFramesAndDisconnect() {
  sim::Box box(ManualBox());
  Station station;
  const std::string path = box.Observe().path;

  station.ConnectTo(path);

  QVERIFY(station.Connected());
  QCOMPARE(window::Tag(station.form.Button2), 1);
  QVERIFY(station.form.TabSheet2->isEnabled());
  const std::vector<std::uint8_t> received = box.ReceivedBytes();
  // Checked before std::equal, which would otherwise read past the end of a shorter vector. Only
  // the start is compared, since more bytes may follow the greeting.
  QVERIFY(received.size() >= protocol::kGreeting.size());
  QVERIFY(std::equal(protocol::kGreeting.begin(), protocol::kGreeting.end(), received.begin()));
  QCOMPARE(station.Log().mid(0, 2),
           (QStringList{QString::fromStdString(path) + " successfully opened...",
                        QString::fromLatin1(sim::kAnswer.data(),
                                            static_cast<qsizetype>(sim::kAnswer.size()))}));

  // The box counts inputs from 0 and the window from 1: input 3 appears in edIn4, edInA4 and
  // cbIn4. A rotation of -1 is shown as 15, not as a negative number.
  box.SetInput(3, {.on = true, .value = 185});
  box.Rotate(3, -1);
  box.SetInput(0, {.on = false, .value = 1023});
  QTRY_COMPARE_WITH_TIMEOUT(station.form.edIn4->text(), QString("185"), kWaitMs);
  QTRY_COMPARE_WITH_TIMEOUT(station.form.edInA4->text(), QString("15"), kWaitMs);
  QVERIFY(station.form.cbIn4->isChecked());
  QCOMPARE(station.form.edIn1->text(), QString("1023"));
  QVERIFY(!station.form.cbIn1->isChecked());
  QVERIFY(!station.form.cbStopInd->isChecked());
  box.SetStopButton(true);
  QTRY_VERIFY_WITH_TIMEOUT(station.form.cbStopInd->isChecked(), kWaitMs);

  station.form.cbO2->setChecked(true);
  station.form.RxSlider6->setValue(3);
  // Outputs are shifted by one in the same way: cbO2 is outputs[1] and RxSlider6 is outputs[5].
  QVERIFY(box.WaitUntil(
      [](const sim::Snapshot& s) { return s.outputs[1].on && s.outputs[5].power == 3; },
      std::chrono::milliseconds(kWaitMs)));
  // Taken once both changes have arrived, so that what is counted from here on belongs to the
  // disconnect alone.
  const std::size_t before = box.Observe().received;
  QTest::mouseClick(station.form.Button2, Qt::LeftButton);

  QVERIFY(box.WaitForReceived(
      [](const Received& r) { return IsCommand(r, protocol::kCmdOutputsOff, 0xFF); },
      std::chrono::milliseconds(kWaitMs), before));
  QVERIFY(!station.Connected());
  QVERIFY(!station.form.TabSheet2->isEnabled());
  QVERIFY(!station.form.cbO2->isChecked());
  // Back to 7, the power that an untouched output has in the table of outputControlsReachTheBox.
  QCOMPARE(station.form.RxSlider6->value(), 7);
  // The port has to be released before the count below: until then a further byte could still
  // come.
  QTRY_VERIFY_WITH_TIMEOUT(!box.Observe().portHeld, kWaitMs);
  // The closing command was the last thing on the line.
  QCOMPARE(box.ReceivedSince(before).size(), std::size_t{1});
  QVERIFY(station.messages.texts.isEmpty());
}

// A row holds one action on the window, the exact bytes it must send, the output to look at (from
// 0) and that output's whole state afterwards, including the parts the action must leave alone.
void EndToEndTest::outputControlsReachTheBox_data() {
  using Act = std::function<void(TForm1&)>;
  QTest::addColumn<Act>("act");
  QTest::addColumn<std::vector<std::uint8_t>>("bytes");
  QTest::addColumn<int>("output");
  QTest::addColumn<sim::Output>("state");

  // In the second byte each output has one bit: cbO3 is output 2, so the mask is 1 << 2 = 0x04.
  QTest::newRow("cbO3 on") << Act([](TForm1& f) { QTest::mouseClick(f.cbO3, Qt::LeftButton); })
                           << std::vector<std::uint8_t>{0x91, 0x04} << 2
                           << sim::Output{
                                  .on = true, .power = 7, .direction = sim::Direction::Right};
  // Home takes the slider to its minimum. The power sits in the low bits of the first byte, 0xB0
  // for 0 and 0xB3 for 3 in the last row; 0x80 is the bit of output 7.
  QTest::newRow("RxSlider8 to 0")
      << Act([](TForm1& f) { QTest::keyClick(f.RxSlider8, Qt::Key_Home); })
      << std::vector<std::uint8_t>{0xB0, 0x80} << 7
      << sim::Output{.on = false, .power = 0, .direction = sim::Direction::Right};
  // The direction changes although the output is off and stays off.
  QTest::newRow("Button10 to L") << Act([](TForm1& f) {
    QTest::mouseClick(f.Button10, Qt::LeftButton);
  }) << std::vector<std::uint8_t>{0x94, 0x01}
                                 << 0
                                 << sim::Output{
                                        .on = false, .power = 7, .direction = sim::Direction::Left};
  // 91 ff switches every output on and b3 01 gives output 0 the power 3. The bytes 00 and 42
  // change nothing in that state, but must still go out as typed.
  QTest::newRow("raw entry, unchanged")
      << Act([](TForm1& f) {
           f.edCommand->setText("91 ff 00 b3 01 42");
           QTest::mouseClick(f.btnSend, Qt::LeftButton);
         })
      << std::vector<std::uint8_t>{0x91, 0xFF, 0x00, 0xB3, 0x01, 0x42} << 0
      << sim::Output{.on = true, .power = 3, .direction = sim::Direction::Right};
}

void EndToEndTest::outputControlsReachTheBox() {
  using Act = std::function<void(TForm1&)>;
  QFETCH(Act, act);
  QFETCH(std::vector<std::uint8_t>, bytes);
  QFETCH(int, output);
  QFETCH(sim::Output, state);
  sim::Box box(ManualBox());
  Station station;
  // The actions are real clicks and keys, so the window has to be on the screen first.
  station.form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&station.form));
  station.ConnectTo(box.Observe().path);
  QVERIFY(station.Connected());
  // Marks off the greeting and whatever else connecting sent.
  const std::size_t receivedBefore = box.ReceivedBytes().size();

  act(station.form);

  const auto index = static_cast<std::size_t>(output);
  QVERIFY(box.WaitUntil([&](const sim::Snapshot& s) { return s.outputs[index] == state; },
                        std::chrono::milliseconds(kWaitMs)));
  std::vector<std::uint8_t> sent = box.ReceivedBytes();
  sent.erase(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(receivedBefore));
  // Keep-alive bytes may have gone out in between; they are not part of the command.
  sent.erase(std::remove(sent.begin(), sent.end(), protocol::kKeepAlive[0]), sent.end());
  QCOMPARE(sent, bytes);
}

void EndToEndTest::keepAliveEvery1900ms() {
  sim::Box box(ManualBox());
  Station station;
  station.ConnectTo(box.Observe().path);
  QVERIFY(station.Connected());
  const Clock::time_point connectedAt = Clock::now();

  std::vector<Clock::time_point> at;
  std::size_t from = 0;
  while (at.size() < 3) {
    std::optional<Received> keepAlive;
    // The box is asked without waiting, again and again, and the event loop turns in between. The
    // window's keep-alive timer needs that loop.
    QTRY_VERIFY_WITH_TIMEOUT(
        (keepAlive = box.WaitForReceived(
             [](const Received& r) { return r.kind == Received::Kind::KeepAlive; },
             std::chrono::milliseconds(0), from)),
        kWaitMs);
    // The time at which the box noted the byte, so the pace of the polling does not blur the
    // measurement.
    at.push_back(keepAlive->at);
    // Moves the search past everything received so far; otherwise the same keep-alive would be
    // found again.
    from = box.Observe().received;
  }

  const auto ms = [](Clock::duration d) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  };
  // 1900 ms with a tenth either way: 1710 to 2090.
  QVERIFY2(ms(at[0] - connectedAt) >= 1710 && ms(at[0] - connectedAt) <= 2090,
           qPrintable(QString("first after %1 ms").arg(ms(at[0] - connectedAt))));
  for (std::size_t i = 1; i < at.size(); ++i) {
    const auto gap = ms(at[i] - at[i - 1]);
    QVERIFY2(gap >= 1710 && gap <= 2090, qPrintable(QString("gap of %1 ms").arg(gap)));
  }
}

void EndToEndTest::lostContact_data() {
  QTest::addColumn<bool>("hangUp");
  QTest::newRow("box falls silent") << false;
  QTest::newRow("adapter pulled") << true;
}

void EndToEndTest::lostContact() {
  QFETCH(bool, hangUp);
  sim::Box box(ManualBox());
  Station station;
  station.ConnectTo(box.Observe().path);
  QVERIFY(station.Connected());
  QVERIFY(box.WaitUntil([](const sim::Snapshot& s) { return s.counters.frames >= 5; },
                        std::chrono::milliseconds(kWaitMs)));

  // Silence comes first in both cases, so that no new frame can move lastFrameAt once it is read
  // below.
  box.GoSilent();
  if (hangUp) {
    // Bytes still unread when the line hangs up are lost, so the program must have read the
    // last frame for the time from it to count.
    QTest::qWait(50);
    box.HangUp();
  }
  const std::optional<Clock::time_point> lastByte = box.Observe().lastFrameAt;
  QVERIFY(lastByte);

  // While it waits out the silence the program rests, also on a hung-up port that reads as
  // ready for ever.
  const double cpuWaiting = CpuSeconds();
  QTRY_COMPARE_WITH_TIMEOUT(station.messages.texts.size(), 1, kWaitMs);
  const double cpuWaitingMs = (CpuSeconds() - cpuWaiting) * 1000;
  QVERIFY2(cpuWaitingMs < 50,
           qPrintable(QString("%1 ms of CPU until the silence ended the link").arg(cpuWaitingMs)));
  QCOMPARE(station.messages.texts.front(), QString("No contact with the Lego Brick"));
  // The link was already closed when the message came up.
  QCOMPARE(station.connectedAtMessage.front(), false);
  // The recorder noted when the message appeared, so the delay until the wait above saw it does
  // not count.
  const auto afterLastByte = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 station.messages.shownAt.front() - *lastByte)
                                 .count();
  // The limit is one second without a byte; the 100 ms above it leave room for the timer.
  QVERIFY2(afterLastByte > 1000 && afterLastByte <= 1100,
           qPrintable(QString("%1 ms after the last byte").arg(afterLastByte)));
  QVERIFY(station.Log().contains("Lost contact with the Lego Control Box!"));
  QVERIFY(!station.form.TabSheet2->isEnabled());

  // Afterwards the program rests: no spinning on a dead port, no further reports.
  const double cpuBefore = CpuSeconds();
  const int linesBefore = station.form.ListBox1->Count();
  QTest::qWait(1000);
  const double cpuMs = (CpuSeconds() - cpuBefore) * 1000;
  QVERIFY2(cpuMs < 50, qPrintable(QString("%1 ms of CPU in the second after").arg(cpuMs)));
  QCOMPARE(station.messages.texts.size(), 1);
  QCOMPARE(station.form.ListBox1->Count(), linesBefore);

  // The box comes back (after a hang-up, on a fresh pseudo-terminal): connect again.
  box.Resume();
  // The path is asked for again, since it may have changed.
  station.ConnectTo(box.Observe().path);
  QVERIFY(station.Connected());
  QTRY_VERIFY_WITH_TIMEOUT(box.Observe().counters.frames > 0, kWaitMs);
}

void EndToEndTest::portChangeWhileConnected() {
  sim::Box first(ManualBox());
  sim::Box second(ManualBox());
  Station station;
  station.ConnectTo(first.Observe().path);
  QVERIFY(station.Connected());
  const std::size_t before = first.Observe().received;

  // A pick from the list or a paste: one change of the text.
  station.form.cbComm->setEditText(QString::fromStdString(second.Observe().path));

  QVERIFY(first.WaitForReceived(
      [](const Received& r) { return IsCommand(r, protocol::kCmdOutputsOff, 0xFF); },
      std::chrono::milliseconds(kWaitMs), before));
  QVERIFY(station.Connected());
  // One answer: the second box was greeted and replied within the change of text itself.
  QCOMPARE(second.Observe().counters.answers, std::uint64_t{1});
  QTRY_VERIFY_WITH_TIMEOUT(!first.Observe().portHeld, kWaitMs);
  // Only the second box is given this value, so seeing it in edIn6 shows whose frames the window
  // now reads.
  second.SetInput(5, {.on = false, .value = 512});
  QTRY_COMPARE_WITH_TIMEOUT(station.form.edIn6->text(), QString("512"), kWaitMs);
  QVERIFY(station.messages.texts.isEmpty());
}

void EndToEndTest::secondWindowIsRefusedThePort() {
  sim::Box box(ManualBox());
  Station holder;
  // Both windows live in one process, so the refusal has to work there too, not just between two
  // programs.
  Station other;
  const std::string path = box.Observe().path;
  holder.ConnectTo(path);
  QVERIFY(holder.Connected());

  other.ConnectTo(path);

  QVERIFY(!other.Connected());
  QCOMPARE(other.messages.texts, QStringList{"Could not open serial port"});
  const QString inUse = QString::fromStdString(path) +
                        " is in use by another program; close that program and connect again.";
  QVERIFY(other.Log().contains(inUse));
  QCOMPARE(other.messages.reasons, QStringList{inUse});
  // Still the holder's one greeting: the refused window sent none to the box.
  QCOMPARE(box.Observe().counters.greetings, std::uint64_t{1});
  QVERIFY(holder.Connected());
}

void EndToEndTest::boxThatNeverAnswers() {
  sim::Settings settings = ManualBox();
  settings.faults.noAnswer = true;
  sim::Box box(settings);
  Station station;

  station.ConnectTo(box.Observe().path);

  QVERIFY(!station.Connected());
  QCOMPARE(station.messages.texts, QStringList{"No contact with the Lego Brick"});
  QVERIFY(box.WaitUntil(
      [](const sim::Snapshot& s) {
        // Every greeting went unanswered, so the window used up all its attempts before it gave
        // up.
        return s.counters.greetings == std::uint64_t{protocol::kGreetingAttempts};
      },
      std::chrono::milliseconds(kWaitMs)));
  QVERIFY(station.Log().contains("Lego Control Box is not responding."));
}

void EndToEndTest::aNameThatNamesNoPortSaysWhyBesideTheMessage() {
  Station station;
  // The folder itself is missing, so the outcome does not depend on the adapters plugged into the
  // machine.
  station.ConnectTo("/dev/vantorel-no-such-folder/ttyUSB0");

  QCOMPARE(station.messages.texts, QStringList{"Could not open serial port"});
  QCOMPARE(station.messages.reasons,
           QStringList{"There is no port /dev/vantorel-no-such-folder/ttyUSB0. "
                       "Check that the USB adapter is plugged in."});
  // The log has this line alone; the explanation goes with the message.
  QCOMPARE(station.Log(), QStringList{"Can't create serial port handle"});
}

void EndToEndTest::rawEntryOf100000CharactersGoesOutWhole() {
  sim::Box box(ManualBox());
  Station station;
  station.form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&station.form));
  station.ConnectTo(box.Observe().path);
  QVERIFY(station.Connected());
  const std::size_t before = box.ReceivedBytes().size();

  // 16,666 commands that switch no output off, then every output on: 100,000 characters, the
  // last ones far past the 32,767 that a line edit takes by default.
  const QString text = QString("90 00 ").repeated(16666) + "91ff";
  QCOMPARE(text.size(), 100000);
  QApplication::clipboard()->setText(text);
  station.form.edCommand->setFocus();
  QTest::keySequence(station.form.edCommand, QKeySequence::Paste);
  // A length limit in the field would cut the paste, and shows here before anything is sent.
  QCOMPARE(station.form.edCommand->text().size(), text.size());
  QTest::mouseClick(station.form.btnSend, Qt::LeftButton);

  std::vector<std::uint8_t> expected;
  for (int i = 0; i < 16666; ++i) {
    expected.insert(expected.end(), {protocol::kCmdOutputsOff, 0x00});
  }
  expected.insert(expected.end(), {protocol::kCmdOutputsOn, 0xFF});
  // The window's event loop writes what the port did not take at once: wait with it turning.
  QTRY_VERIFY_WITH_TIMEOUT(
      std::ranges::all_of(box.Observe().outputs, [](const sim::Output& o) { return o.on; }),
      kWaitMs);
  // The command for all outputs was the last in the text, so once it has taken effect all bytes
  // before it are in: 16,666 x 2 + 2 = 33,334.
  std::vector<std::uint8_t> sent = box.ReceivedBytes();
  sent.erase(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(before));
  sent.erase(std::remove(sent.begin(), sent.end(), protocol::kKeepAlive[0]), sent.end());
  QCOMPARE(sent.size(), expected.size());
  QVERIFY(sent == expected);
  QVERIFY(station.messages.texts.isEmpty());
}

void EndToEndTest::wheelOverThePortBoxChangesThePortOnlyWithTheFocus() {
  sim::Box box(ManualBox());
  Station station;
  station.form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&station.form));
  const QString path = QString::fromStdString(box.Observe().path);
  station.ConnectTo(path.toStdString());
  QVERIFY(station.Connected());
  // Puts the focus elsewhere, so that the port box could gain it only through the wheel.
  station.form.Button2->setFocus();
  const std::size_t before = box.Observe().received;
  QWidget* portBox = station.form.cbComm;
  const QPoint over = portBox->mapTo(&station.form, portBox->rect().center());

  const QList<QWidget*> seen = WheelNotch(&station.form, over, -120);

  QVERIFY(!portBox->hasFocus());
  QVERIFY2(seen.contains(station.form.Panel1), "the notch goes on to the bar beneath");
  QCOMPARE(portBox->property("currentText").toString(), path);
  QVERIFY(station.Connected());
  // Gives a delayed reaction time to show. A keep-alive may fall into this time, but no other
  // traffic.
  QTest::qWait(100);
  for (const Received& r : box.ReceivedSince(before)) {
    QCOMPARE(r.kind, Received::Kind::KeepAlive);
  }
  QVERIFY(box.Observe().portHeld);

  // With the focus, the wheel is the keyboard's arrow: it picks the next port, and the link
  // follows.
  portBox->setFocus();
  QVERIFY(WheelNotch(&station.form, over, -120).contains(portBox));
  QVERIFY(portBox->property("currentText").toString() != path);
  // The earlier mark still serves, since the loop above found nothing but keep-alives after it.
  QVERIFY(box.WaitForReceived(
      [](const Received& r) { return IsCommand(r, protocol::kCmdOutputsOff, 0xFF); },
      std::chrono::milliseconds(kWaitMs), before));
  QVERIFY(!station.Connected());
}

QTEST_MAIN(EndToEndTest)
#include "EndToEndTest.moc"
