#pragma once
// app/storage/: the settings store with its keys, and folders private to the user.
//
// Folders of the user's alone, for files nobody else may read or change.
#include <QString>

namespace vorn {

/// Makes `path` a folder private to the user: a missing one is created
/// with mode 0700 by one mkdir, so an entry made by someone else in the
/// meantime is never taken over; an existing one must be a real folder
/// (not a symbolic link) owned by the user, and loses any permission of
/// its group and of others. Missing parents are made first. Returns false,
/// with the reason in `reason`, when the folder cannot be made or is not
/// the user's.
bool ensure_private_folder(const QString& path, QString* reason = nullptr);

}  // namespace vorn
