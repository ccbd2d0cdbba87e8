// SPDX-License-Identifier: GPL-3.0-or-later
// The window in German and French: every text it shows is translated, the translations are
// complete, the link's messages come through with their ports in place, and the English window
// (English first among the preferred languages included) shows the texts it always has.

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTabBar>
#include <QTest>
#include <QTranslator>
#include <QXmlStreamReader>

#include "device/LD70909.h"
#include "platform/OpenHints.h"
#include "platform/SerialPort.h"
#include "tests/support/WindowOnFakes.h"
#include "window/LinkTexts.h"
#include "window/Translations.h"

using support::WindowOnFakes;

namespace {

// Takes away what InstallTranslations put in, whatever happens in the test.
struct Translated {
  // The tests make this before the window they look at, so that the window's texts are looked up
  // with the translators already in place.
  explicit Translated(const QStringList& preferred)
      : language(window::InstallTranslations(*qApp, preferred)) {}
  // Deleting a QTranslator also removes it from the application. This runs when a failed QCOMPARE
  // returns early as well. It takes every translator that is a child of qApp, so two of these
  // alive at once would lose theirs together.
  ~Translated() { qDeleteAll(qApp->findChildren<QTranslator*>()); }
  // A copy that died first would delete the translators the other one still counts on.
  Translated(const Translated&) = delete;
  Translated& operator=(const Translated&) = delete;
  QString language;
};

// Each text the window shows as it stands, by where it is; two windows built alike give the
// same keys. Qt's own inner widgets count too: Qt's translations name their buttons.
QMap<QString, QString> ShownTexts(QWidget* top) {
  QMap<QString, QString> texts;
  int index = 0;
  // Empty texts are left out, so a text that is lost in one language leaves a key missing there,
  // which the comparison of the keys catches.
  const auto add = [&texts, &index](const QObject* object, const char* what, const QString& text) {
    if (!text.isEmpty()) {
      // A key reads like "12 QPushButton btnSend text". The last three parts go in with one call
      // of arg, so a percent sign in an object's name is not taken for a place to fill.
      texts.insert(QStringLiteral("%1 %2 %3 %4")
                       .arg(index)
                       .arg(QString::fromLatin1(object->metaObject()->className()),
                            object->objectName(), QString::fromLatin1(what)),
                   text);
    }
  };
  QList<QWidget*> widgets = top->findChildren<QWidget*>();
  // findChildren gives the descendants only; the top window has a caption and texts of its own to
  // add.
  widgets.prepend(top);
  for (QWidget* widget : widgets) {
    // Counts each widget, with or without texts, so that one text more or less does not shift the
    // keys of the widgets after it. The number also tells apart widgets that share a class and
    // have no name.
    ++index;
    add(widget, "toolTip", widget->toolTip());
    add(widget, "accessibleName", widget->accessibleName());
    add(widget, "accessibleDescription", widget->accessibleDescription());
    if (widget->isWindow()) {
      add(widget, "windowTitle", widget->windowTitle());
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
      add(widget, "text", button->text());
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
      add(widget, "text", label->text());
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
      add(widget, "placeholder", edit->placeholderText());
    } else if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
      for (int tab = 0; tab < tabs->count(); ++tab) {
        // The array behind qPrintable lives until the end of this statement, long enough for add,
        // which copies the name into the key.
        add(widget, qPrintable(QStringLiteral("tab %1").arg(tab)), tabs->tabText(tab));
      }
    } else if (auto* box = qobject_cast<QComboBox*>(widget); box && !box->isEditable()) {
      for (int item = 0; item < box->count(); ++item) {
        add(widget, qPrintable(QStringLiteral("item %1").arg(item)), box->itemText(item));
      }
    }
    // An action is keyed by the number of the widget that holds it and its place in that widget's
    // list; one that hangs on several widgets is recorded under each.
    for (const QAction* action : widget->actions()) {
      add(action, qPrintable(QStringLiteral("action %1").arg(widget->actions().indexOf(action))),
          action->text());
    }
  }
  return texts;
}

// The window in each state that shows texts of its own: connected, with the automation note,
// a typed entry, the find bar, a message box, and the help window.
QMap<QString, QString> EveryText() {
  WindowOnFakes rig;
  rig.Connect();
  rig.form->ShowAutomationEndpoint(QStringLiteral("/run/user/1000/vantorel/socket"));
  rig.form->edCommand->setText(QStringLiteral("91 ff"));
  rig.form->PageControl1->setCurrentWidget(rig.form->TabSheet1);
  rig.form->TabSheet1->setFocus();
  // The find bar is opened as an operator would, with the platform's own key for Find. The page is
  // made current and given the focus first.
  QTest::keySequence(rig.form->ListBox1, QKeySequence::Find);
  rig.form->btnHelpClick();
  // The walk comes after all the steps above, since it reads only the widgets and texts there are
  // at this moment.
  QMap<QString, QString> texts = ShownTexts(rig.form.get());

  WindowOnFakes silent;  // no answer to the greeting
  QTest::mouseClick(silent.form->Button2, Qt::LeftButton);
  WindowOnFakes refused;
  // The reason is in English, as a port gives it. The window has to translate it before it reaches
  // the message box, or it reads the same in both runs and is reported.
  refused.port.openResult = {.opened = false, .detail = {}, .reason = "There is no port COM1."};
  QTest::mouseClick(refused.form->Button2, Qt::LeftButton);
  // The boxes are not among the widgets walked above; the fakes keep what they were asked to show,
  // each text with its reason at the same position. These keys start with "message", so they
  // cannot meet a widget's key, which starts with a number.
  for (const support::MessageBoxes* boxes : {&silent.messages, &refused.messages}) {
    for (qsizetype i = 0; i < boxes->texts.size(); ++i) {
      texts.insert(QStringLiteral("message %1 %2")
                       .arg(boxes == &silent.messages ? "silent" : "refused")
                       .arg(i),
                   boxes->texts[i] + QLatin1Char('\n') + boxes->reasons[i]);
    }
  }
  return texts;
}

// What may read the same in a language as in English: a word the language shares, a unit, a
// letter, and whatever holds no word at all (numbers, hex, "?").
const QMap<QString, QSet<QString>> kSameAsEnglish = {
    {QStringLiteral("de"),
     {QStringLiteral("R"), QStringLiteral("L"), QStringLiteral(" L / R"), QStringLiteral("Pause"),
      QStringLiteral("10 s"), QStringLiteral("1 min"), QStringLiteral("10 min")}},
    {QStringLiteral("fr"),
     {QStringLiteral("Angle"), QStringLiteral("Angles"), QStringLiteral("Pause"),
      QStringLiteral("Port"), QStringLiteral("Ports"), QStringLiteral("Licence"),
      QStringLiteral("10 s"), QStringLiteral("1 min"), QStringLiteral("10 min")}},
};

// Names, in every language: the window's caption and the port's.
const QSet<QString> kNames = {QStringLiteral("Vantorel 0.3 2002-05-25"), QStringLiteral("COM1")};

// Asked of the English text, so plain letters are enough. "91 ff" has two letters in a row but is
// all hex, so it holds no word; "10 s" has a single letter; "1 min" does hold one and therefore
// needs its place in the table above.
bool HoldsAWord(const QString& text) {
  static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
  static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f ]*$"));
  return word.match(text).hasMatch() && !hex.match(text).hasMatch();
}

// Every message of a .ts file: its source and its translation (one form for each count where
// the text counts), or why it is not finished.
struct Message {
  QString context;
  QString source;
  QStringList translations;
  QString type;  // "unfinished", "vanished", "obsolete", or empty
};

// A file that cannot be opened gives an empty list, which the caller has to treat as a failure.
QList<Message> ReadTs(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return {};
  }
  QList<Message> messages;
  QString context;
  QXmlStreamReader xml(&file);
  // readNextStartElement returns false at each closing tag, not just at the end of the file. The
  // second condition keeps the walk going past it, to the next message or context.
  while (xml.readNextStartElement() || !xml.atEnd()) {
    if (!xml.isStartElement()) {
      continue;
    }
    if (xml.name() == QLatin1String("name")) {
      // Holds for all the messages that follow, until the next context brings its name.
      context = xml.readElementText();
    } else if (xml.name() == QLatin1String("message")) {
      // Begun at the opening tag; the source and the translation read after it go into this last
      // entry.
      messages.append({.context = context, .source = {}, .translations = {}, .type = {}});
    } else if (xml.name() == QLatin1String("source")) {
      messages.back().source = xml.readElementText();
    } else if (xml.name() == QLatin1String("translation")) {
      // Taken before reading on, because the attributes belong to the current tag and are gone
      // with the next token.
      messages.back().type = xml.attributes().value(QLatin1String("type")).toString();
      // Its text, or one form for each count as elements of their own.
      QString text;
      QStringList forms;
      // Read token by token, since readElementText by default reports an error when it meets a
      // child element such as numerusform. The check for the end stops the loop in a file that
      // breaks off here.
      while (!xml.atEnd() && !(xml.readNext() == QXmlStreamReader::EndElement &&
                               xml.name() == QLatin1String("translation"))) {
        if (xml.isCharacters()) {
          text += xml.text();
        } else if (xml.isStartElement() && xml.name() == QLatin1String("numerusform")) {
          forms << xml.readElementText();
        }
      }
      // With forms, the text holds only the white space between them and is dropped. An empty
      // translation still gives a list of one empty string, so the test's loop runs over it and
      // reports it.
      messages.back().translations = forms.isEmpty() ? QStringList{text} : forms;
    }
  }
  return messages;
}

// The placeholders and accelerators a text holds, in order of their number.
QStringList Marks(const QString& text) {
  static const QRegularExpression mark(QStringLiteral("%\\d|%n|&[^& ]"));
  QStringList marks;
  for (const QRegularExpressionMatch& match : mark.globalMatch(text)) {
    // The letter after the ampersand is dropped, as a translation may pick another one: "&Send %1"
    // and "%1 &übertragen" both give "%1" and "&". An ampersand before a space is not an
    // accelerator.
    marks << (match.captured().startsWith(QLatin1Char('&')) ? QStringLiteral("&")
                                                            : match.captured());
  }
  // A translation may put its placeholders in another order, but it must hold each as often as the
  // source does.
  marks.sort();
  return marks;
}

}  // namespace

// Qt Test runs a slot once for each row that the slot of the same name ending in _data has made.
// The tests share one application, so a translator left behind by one would change the texts of
// the next.
class TranslationTest : public QObject {
  Q_OBJECT

 private slots:
  void everyShownTextIsTranslated_data();
  void everyShownTextIsTranslated();
  void translationsAreComplete_data();
  void translationsAreComplete();
  void linkTextsKeepTheirParts_data();
  void linkTextsKeepTheirParts();
  void everyLinkTextIsKnown();
  void languageChoice_data();
  void languageChoice();
  void englishTextsStay();
};

void TranslationTest::everyShownTextIsTranslated_data() {
  QTest::addColumn<QString>("language");
  QTest::newRow("German") << QStringLiteral("de");
  QTest::newRow("French") << QStringLiteral("fr");
}

void TranslationTest::everyShownTextIsTranslated() {
  QFETCH(QString, language);
  // Has to come before the translators are installed; it is the measure for the second walk.
  const QMap<QString, QString> english = EveryText();
  const Translated translated({language});
  QCOMPARE(translated.language, language);
  const QMap<QString, QString> shown = EveryText();

  // Checked before the values: looking up a key that is missing gives an empty string, which
  // differs from the English and would pass for a translation.
  QCOMPARE(shown.keys(), english.keys());
  QStringList untranslated;
  for (auto text = english.cbegin(); text != english.cend(); ++text) {
    // "Pause" unchanged in German is in the table and passes; "Port" unchanged in German is not
    // and would be listed, while in French it may stay.
    if (shown[text.key()] == text.value() && HoldsAWord(text.value()) &&
        !kSameAsEnglish[language].contains(text.value()) && !kNames.contains(text.value())) {
      untranslated << text.key() + QStringLiteral(": ") + text.value();
    }
  }
  QVERIFY2(untranslated.isEmpty(), qPrintable(untranslated.join(QLatin1Char('\n'))));
  QVERIFY(english.size() > 120);  // the walk reached the pages' rows, the help and the messages
}

void TranslationTest::translationsAreComplete_data() {
  QTest::addColumn<QString>("file");
  // The rows come from the files found in the folder, so a further vantorel_*.ts is checked
  // without a change here.
  const QDir folder(QStringLiteral(VANTOREL_TRANSLATIONS));
  for (const QString& file : folder.entryList({QStringLiteral("vantorel_*.ts")})) {
    QTest::newRow(qPrintable(file)) << folder.filePath(file);
  }
}

void TranslationTest::translationsAreComplete() {
  QFETCH(QString, file);
  const QList<Message> messages = ReadTs(file);
  QVERIFY2(!messages.isEmpty(), qPrintable(file));
  QStringList wrong;
  for (const Message& message : messages) {
    const QString where = message.context + QStringLiteral(": ") + message.source;
    if (!message.type.isEmpty()) {
      wrong << where + QStringLiteral(" is ") + message.type;
    }
    // Each form of a counted text is checked by itself, and the first rule it breaks is the one
    // reported.
    for (const QString& translation : message.translations) {
      if (translation.trimmed().isEmpty()) {
        wrong << where + QStringLiteral(" has no translation");
      } else if (Marks(message.source) != Marks(translation)) {
        wrong << where + QStringLiteral(" has other placeholders or accelerators: ") + translation;
      } else if (message.source.endsWith(QStringLiteral("…")) !=
                 translation.endsWith(QStringLiteral("…"))) {
        wrong << where + QStringLiteral(" opens a dialog, its translation should say so: ") +
                     translation;
      }
    }
  }
  QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
}

void TranslationTest::linkTextsKeepTheirParts_data() {
  QTest::addColumn<QString>("english");
  QTest::addColumn<QString>("german");
  QTest::newRow("a fixed message") << "No contact with the Lego Brick"
                                   << "Keine Verbindung zum Lego-Baustein";
  QTest::newRow("a port") << "There is no port COM7."
                          << "Die Schnittstelle COM7 gibt es nicht.";
  // The longer text first: the short one would take the hint for part of the name.
  QTest::newRow("a USB port")
      << "There is no port ttyUSB0. Check that the USB adapter is plugged in."
      << "Die Schnittstelle ttyUSB0 gibt es nicht. Prüfen Sie, ob der "
         "USB-Adapter eingesteckt ist.";
  // The name must come through letter for letter, neither filled in as a placeholder nor read as a
  // pattern.
  QTest::newRow("a name of placeholders and regex characters")
      << "%2 (.*) is a folder, not a serial port."
      << "%2 (.*) ist ein Ordner, keine serielle Schnittstelle.";
  QTest::newRow("a group named twice")
      << "No permission to open /dev/ttyS0: add your user to the group dialout, which owns the "
         "port (sudo usermod -aG dialout $USER), then log in again."
      << "Keine Berechtigung, /dev/ttyS0 zu öffnen: Fügen Sie Ihren Benutzer der Gruppe dialout "
         "hinzu, der die Schnittstelle gehört (sudo usermod -aG dialout $USER), und melden Sie "
         "sich dann neu an.";
  // The German sentence has one group for both places. With a and b it would lose one of them, so
  // the text is expected back in English.
  QTest::newRow("the group named twice, not alike")
      << "No permission to open x: add your user to the group a, which owns the port (sudo "
         "usermod -aG b $USER), then log in again."
      << "No permission to open x: add your user to the group a, which owns the port (sudo "
         "usermod -aG b $USER), then log in again.";
  QTest::newRow("a text it does not know") << "Something else."
                                           << "Something else.";
  QTest::newRow("no reason") << ""
                             << "";
}

void TranslationTest::linkTextsKeepTheirParts() {
  QFETCH(QString, english);
  QFETCH(QString, german);
  const Translated translated({QStringLiteral("de-DE")});
  QCOMPARE(window::LinkText(english.toStdString()), german);
}

// The texts as the link and the ports make them: one changed there and not in the window's
// table would reach a German operator in English.
void TranslationTest::everyLinkTextIsKnown() {
  // LinkText gives back a text it does not know unchanged, so with German installed a text that
  // comes back the same has no translation.
  const Translated translated({QStringLiteral("de")});
  std::vector<std::string> texts(device::ErrorMessages.begin(), device::ErrorMessages.end());
  for (const std::string name : {"", "COM1", "/dev/ttyUSB0"}) {
    texts.push_back(platform::NoPortReason(name));
  }
  texts.push_back(platform::InUseHint("COM2"));
  texts.push_back(platform::TooLongReason(std::string(5000, 'x')));
  // The length is given because a null byte stands in the middle; without it the string would end
  // after the "a".
  texts.push_back(platform::NameProblem(std::string("a\0b", 3), 3, 4096));
  for (const auto kind :
       {platform::NotAPort::kFolder, platform::NotAPort::kRegularFile, platform::NotAPort::kPipe,
        platform::NotAPort::kSocket, platform::NotAPort::kOtherDevice}) {
    texts.push_back(platform::NotAPortReason("/tmp/x", kind));
  }
  // The modes are octal: 0660 lets the group read and write, 0600 the owner alone, where joining
  // the group would not help.
  texts.push_back(platform::PermissionHint("/dev/ttyS0", "root", "dialout", 0660));
  texts.push_back(platform::PermissionHint("/dev/ttyUSB0", "ann", "ann", 0600));
  for (const std::string& text : texts) {
    QVERIFY2(window::LinkText(text) != QString::fromStdString(text), text.c_str());
  }
}

// The first preferred language that is English or has a translation decides. "it-IT", "de" gives
// "de", but "en-GB", "de-DE" gives the empty string: English ends the search, or its speaker would
// get a German window.
void TranslationTest::languageChoice_data() {
  QTest::addColumn<QStringList>("preferred");
  QTest::addColumn<QString>("language");
  QTest::newRow("German of Germany") << QStringList{"de-DE"} << "de";
  QTest::newRow("French of Canada") << QStringList{"fr-CA", "en-US"} << "fr";
  QTest::newRow("a locale's own form") << QStringList{"fr_FR.UTF-8"} << "fr";
  QTest::newRow("none translated, then German") << QStringList{"it-IT", "de"} << "de";
  QTest::newRow("English first") << QStringList{"en-GB", "de-DE"} << "";
  QTest::newRow("the C locale") << QStringList{"C"} << "";
  QTest::newRow("none translated") << QStringList{"it", "ja"} << "";
  QTest::newRow("nothing") << QStringList{} << "";
}

void TranslationTest::languageChoice() {
  QFETCH(QStringList, preferred);
  QTEST(window::PickLanguage(preferred), "language");
}

// The texts the window has always had, in English; with English before German too.
void TranslationTest::englishTextsStay() {
  const Translated translated({QStringLiteral("en-US"), QStringLiteral("de-DE")});
  WindowOnFakes rig;
  window::TForm1& f = *rig.form;
  // The texts are copied here, before Connect below changes the caption of Button2 to
  // "Disconnect".
  const QList<std::pair<QString, QString>> expected = {
      {f.Button2->text(), "Connect"},
      {f.PageControl1->tabText(0), "Log"},
      {f.PageControl1->tabText(1), "In/Out"},
      {f.PageControl1->tabText(2), "Plot"},
      {f.Label5->text(), "Value"},
      {f.Label4->text(), "Angle"},
      {f.Label1->text(), "On/Off"},
      {f.Label2->text(), "Power"},
      {f.Label3->text(), " L / R"},
      {f.cbIn1->text(), "In1"},
      {f.cbIn8->text(), "In8"},
      {f.Button10->text(), "R"},
      {f.cbStopInd->text(), "Stop Button"},
      {f.btnSend->text(), "Send"},
      {f.windowTitle(), "Vantorel 0.3 2002-05-25"},
  };
  for (const auto& [shown, english] : expected) {
    QCOMPARE(shown, english);
  }
  rig.Connect();
  QCOMPARE(f.Button2->text(), QString("Disconnect"));
  QTest::mouseClick(f.Button10, Qt::LeftButton);
  QCOMPARE(f.Button10->text(), QString("L"));

  // A window of its own, left unconnected, whose click gets no answer to the greeting and must
  // bring up exactly one message.
  WindowOnFakes silent;
  QTest::mouseClick(silent.form->Button2, Qt::LeftButton);
  QCOMPARE(silent.messages.texts, QStringList{"No contact with the Lego Brick"});
}

QTEST_MAIN(TranslationTest)
#include "TranslationTest.moc"
