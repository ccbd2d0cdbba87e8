// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/SaveFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace window {

// Refuses special files, then lets the caller write into a temporary that replaces the target only
// on commit, and reports failure as text.
bool IsSpecialFile(const QString& path) {
  const QFileInfo info(path);
  return info.exists() && !info.isFile() && !info.isDir();
}

QString SaveFile(const QString& path, const std::function<bool(QIODevice&)>& write) {
  if (IsSpecialFile(path)) {
    return QCoreApplication::translate("window::SaveFile",
                                       "%1 is a device, a pipe or a socket, not a file.")
        .arg(QDir::toNativeSeparators(path));
  }
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    return file.errorString();
  }
  // A failed write shows in the file's own error; an encoder's failure has none.
  if (!write(file) || file.error() != QFileDevice::NoError) {
    // Read before cancelWriting, which sets an error of its own and would hide the real reason.
    QString reason = file.errorString();
    file.cancelWriting();
    return reason;
  }
  // The rename happens here, so it can still fail after every write succeeded.
  return file.commit() ? QString() : file.errorString();
}

}  // namespace window
