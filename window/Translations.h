// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The program in the operator's language: its own texts from the translations built into it
// (":/i18n/vantorel_<language>.qm"), Qt's dialogs and buttons from Qt's own translations where
// the system has them. English is the texts' own language and needs no translation.

#include <QString>
#include <QStringList>

class QCoreApplication;

namespace window {

// The language to show, "de" say, from the languages the operator prefers, first one first
// (QLocale::uiLanguages: "de-DE", "fr", "en-US", ...): the first that is English or has a
// translation. Empty for English, also when none of them has one.
QString PickLanguage(const QStringList& preferred);

// Installs the translations of PickLanguage(`preferred`) into `application` and returns that
// language. The program passes QLocale::system().uiLanguages(), which LANGUAGE, LC_ALL,
// LC_MESSAGES and LANG choose.
QString InstallTranslations(QCoreApplication& application, const QStringList& preferred);

}  // namespace window
