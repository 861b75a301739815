#pragma once

#include <QString>
#include <QStringList>

namespace dravello {

// The bubblewrap jail engine processes run in: a network namespace of their own with nothing
// but loopback, a mount namespace that shows the system's programs, libraries and fonts
// (/usr read-only), the few files of /etc and /var the office reads (font configuration,
// its own configuration, user and library lookups), the folders the caller names, /proc and
// a minimal /dev; no capabilities, no new privileges, a session of its own (no terminal to
// write into), and it dies with the process that started it. Its root is a folder the caller
// gives, read-only to the jail, in which the caller places files for the jail to see at the
// same paths as outside. Nothing of the user's home is visible but what the caller names or
// places.
//
// DRAVELLO_ENGINE_CONFINE=0 turns the jail off, =1 makes an engine that cannot be jailed
// fail to start; otherwise an engine that cannot be jailed (no bwrap, user namespaces off,
// some containers) runs unconfined, and State says why.
class EngineJail {
  public:
    struct State {
        bool confined = false;
        // Unconfined although DRAVELLO_ENGINE_CONFINE=1 asks for the jail: nothing may start.
        bool refused = false;
        QString bwrap;  // the bwrap program, when confined
        QString why;    // why it is unconfined
        // False for Expected()'s answer before the jail was tried: confined then says only
        // that bwrap is there.
        bool tried = true;
        // One sentence for the engine's log and the command line's first line.
        QString description() const;
    };

    // What a jailed process sees beyond the system's files, each at its own path.
    struct View {
        // A folder shown read-only as the jail's "/" (the mount points of all else are made
        // in it): a file its owner puts at root + P, the jail sees at P. Empty: an empty root
        // of the jail's own.
        QString root;
        QStringList scratch;   // empty folders of its own in memory, read-write
        QStringList readable;  // files or folders, read-only
        QStringList writable;  // folders, read-write
        QStringList readOnly;  // folders inside a writable one, read-only again
        QString workFolder;    // the process's current folder
    };

    // How engine processes start now. DRAVELLO_ENGINE_CONFINE is read at every call;
    // whether this system can make the jail is tried once per process (one short bwrap
    // run, some tens of milliseconds).
    static State Current();
    // Current() once the jail has been tried; before that, without trying it, confined when
    // bwrap is there (tried false). A process started on that expectation is started again
    // once Current() says otherwise.
    static State Expected();

    // The command line that runs `program` with `arguments` in the jail of `state`.
    static QStringList Command(const State& state, const QString& program,
                               const QStringList& arguments, const View& view);

    // Whether a jail with `view` shows the file at the absolute, clean `path` as it is: a
    // folder or file shown to the jail holds it.
    static bool Shows(const View& view, const QString& path);
    // The folder of the jail's own (/proc, /dev, a scratch folder) that covers `path`, or
    // empty: a file placed at root + `path` shows in the jail at `path` unless such a folder
    // covers it.
    static QString OwnFolderOf(const View& view, const QString& path);
};

}  // namespace dravello
