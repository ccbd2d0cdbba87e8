// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Saving a file whole: written into a temporary beside it and renamed over it only once every
// byte is there, so an existing file is replaced whole or left as it was.

#include <QString>
#include <functional>

class QIODevice;

namespace window {

// True when `path` (after symbolic links) names something that exists and is neither a regular
// file nor a folder: a device such as /dev/null, a pipe or a socket. Renaming a temporary over
// it would put a regular file in its place, and root may do that even in /dev.
bool IsSpecialFile(const QString& path);

// Writes `path` through `write`, which returns false when it could not write everything.
// Returns why the file was not saved, empty when it was. A special file is refused and left as
// it is.
[[nodiscard]] QString SaveFile(const QString& path, const std::function<bool(QIODevice&)>& write);

}  // namespace window
