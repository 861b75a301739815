#pragma once

#include <QString>

namespace dravello {

// Where the engine client finds the programs it starts: the dravello-office helper and the
// office's program folder.
class OfficeLocations {
  public:
    // `configured` if given, else $DRAVELLO_OFFICE_HOST, then dravello-office next to the
    // running program, then the installed helper: the first that is an executable file; empty
    // when none is.
    static QString Helper(const QString& configured);
    // `configured` if given, else $DRAVELLO_LIBREOFFICE_DIR, else Debian's
    // /usr/lib/libreoffice/program.
    static QString ProgramDir(const QString& configured);
    // The office's installation, which a jailed engine sees whole: the folder above a
    // "program" folder (its shared files lie beside it), else the program folder itself.
    static QString OfficeFolder(const QString& programDir);
};

}  // namespace dravello
