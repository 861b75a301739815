#pragma once

#include <QString>

namespace dravello {

// The private folders of this user's processes under the system temp location. Each lies in a
// root folder of the user's own named after its purpose, and is named after the process that
// made it ("PID-N"), so that a later process can tell the folders whose owner has ended (one
// killed outright, by the OOM killer or a scheduler, cannot remove its own) and remove them.
class ProcessFolders {
  public:
    // The root of `purpose`: TEMP/PURPOSE-UID on Linux, whose users share the temp folder;
    // TEMP\PURPOSE on Windows, whose temp folder is the user's.
    static QString Root(const QString& purpose);
    // Removes the folders in `root` whose owner has ended, following no link in them, and makes
    // a new folder of this process's there (the root first, private to the user, where it is
    // missing). Empty when it cannot be made.
    static QString Make(const QString& root);
    // Removes `folder`, one that Make() returned, following no link in it, and its root once
    // no other folder is in it.
    static void Remove(const QString& folder);
};

}  // namespace dravello
