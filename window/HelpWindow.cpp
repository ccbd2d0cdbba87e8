// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/HelpWindow.h"

#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTabWidget>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "vantorel/Version.h"

namespace window {

namespace {

// Gives an empty string when the resource cannot be opened, so the page then shows an empty text
// box and no error.
QString Resource(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Builds the page without a parent; the tab widget it is added to takes ownership.
QWidget* AboutPage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  // The two-argument arg() fills %1 and %2 in one pass, so a percent sign in the version is not
  // taken for a placeholder.
  auto* summary = new QLabel(
      HelpWindow::tr("<p><b>Vantorel %1</b> (commit %2)</p>"
                     "<p>Drives the Lego Control Box on a serial port.</p>"
                     "<p>Vantorel is free software: you can redistribute it and/or modify it "
                     "under the terms of the GNU General Public License as published by the Free "
                     "Software Foundation, either version 3 of the License, or (at your option) "
                     "any later version (GPL-3.0-or-later). It comes with no warranty. The "
                     "licence's text follows.</p>"
                     "<p>The manual pages: <tt>man vantorel</tt> and <tt>man vantorel-boxsim</tt> "
                     "(installed in /usr/share/man/man1 by the package).</p>")
          .arg(QLatin1String(vantorel::kVersion), QLatin1String(vantorel::kCommit)));
  summary->setObjectName("aboutSummary");
  summary->setWordWrap(true);
  summary->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  layout->addWidget(summary);
  auto* licence = new QPlainTextEdit(Resource(":/help/LICENSE"));
  licence->setObjectName("aboutLicence");
  licence->setReadOnly(true);
  licence->setAccessibleName(HelpWindow::tr("Licence"));
  // The stretch of 1 gives the licence the spare height; the summary keeps what its text needs.
  layout->addWidget(licence, 1);
  return page;
}

}  // namespace

// Qt::Window makes it a top-level window even with a parent, which still owns and deletes it.
HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("HelpWindow");
  setWindowTitle(tr("Vantorel help"));
  auto* tour = new QTextBrowser;
  tour->setObjectName("helpTour");
  // Links to the web open in the desktop's browser; the tour itself stays on show here.
  tour->setOpenExternalLinks(true);
  tour->setAccessibleName(tr("Help"));
  // From the resource, so that the tour's pictures are found beside it.
  tour->setSource(QUrl("qrc:/help/tour.md"), QTextDocument::MarkdownResource);
  help_ = tour;
  about_ = AboutPage();
  pages_ = new QTabWidget;
  pages_->addTab(help_, tr("Help"));
  pages_->addTab(about_, tr("About Vantorel"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(pages_);
  resize(760, 640);
  // Escape closes it, as it closes a dialog: the keyboard's way back to the main window.
  connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
          &QWidget::close);
}

void HelpWindow::ShowHelp() {
  Raise(help_);
}

void HelpWindow::ShowAbout() {
  Raise(about_);
}

// The page is chosen before show(), so a closed window opens on the right one. For a window
// already open show() changes nothing, and the two calls after it bring it to the front and ask
// for the keyboard focus. Closing only hides the window, so the same one is shown again.
void HelpWindow::Raise(QWidget* page) {
  pages_->setCurrentWidget(page);
  show();
  raise();
  activateWindow();
}

}  // namespace window
