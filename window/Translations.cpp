// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/Translations.h"

#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QTranslator>

namespace window {

namespace {

QString ProgramFile(const QString& language) {
  return QStringLiteral(":/i18n/vantorel_%1.qm").arg(language);
}

// "de-DE", "de_DE.UTF-8" and "de" all name German.
QString LanguageOf(const QString& name) {
  return name.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0).toLower();
}

void Install(QCoreApplication& application, const QString& file) {
  auto* translator = new QTranslator(&application);
  if (translator->load(file)) {
    QCoreApplication::installTranslator(translator);
  } else {
    delete translator;
  }
}

}  // namespace

QString PickLanguage(const QStringList& preferred) {
  for (const QString& name : preferred) {
    QString language = LanguageOf(name);
    // An operator who puts English before German wants English, not the German behind it.
    if (language == QLatin1String("en") || language == QLatin1String("c")) {
      return {};
    }
    if (!language.isEmpty() && QFile::exists(ProgramFile(language))) {
      return language;
    }
  }
  return {};
}

QString InstallTranslations(QCoreApplication& application, const QStringList& preferred) {
  QString language = PickLanguage(preferred);
  if (!language.isEmpty()) {
    // Qt's own first, so that the program's texts win where both have one.
    Install(application, QLibraryInfo::path(QLibraryInfo::TranslationsPath) +
                             QStringLiteral("/qtbase_%1.qm").arg(language));
    Install(application, ProgramFile(language));
  }
  return language;
}

}  // namespace window
