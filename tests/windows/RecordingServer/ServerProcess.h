#pragma once

#include <windows.h>

#include <map>
#include <string>

#include "Families.h"
#include "Moods.h"
#include "RecordLog.h"

namespace recording {

// What one server process is: the family and suite it stands in for, its moods, its log, the
// application's settings, the documents open in it and the objects it has handed out. It
// lives as its family's suite does (Lifetime). Started by COM it serves creations; started by
// hand it is an office the user had open, with a document of the user's open in it.
class ServerProcess {
  public:
    ServerProcess(const Family& family, const Server& server, std::wstring logPath, Moods moods,
                  bool usersOwn);

    const Family& family() const { return m_family; }
    const RecordLog& log() const { return m_log; }
    Moods& moods() { return m_moods; }
    bool usersOwn() const { return m_usersOwn; }

    // A setting of the application by its member's name (DisplayAlerts, Visible, ...).
    LONG setting(const std::wstring& name) const;
    void setSetting(const std::wstring& name, LONG value);
    bool alertsOn() const;
    HWND window() const { return m_window; }

    // Documents opened by the run, and those of the user's, in this process.
    void DocumentOpened();
    void DocumentClosed();
    int DocumentsOpen() const { return m_runDocuments + m_userDocuments; }
    // Closes every document, the user's too, and ends the process as the suite's Quit does.
    void Quit();

    // Counts the objects alive; the last one's release may end the process (Lifetime).
    void ObjectCreated();
    void ObjectReleased();

    // Serves COM until the process ends. Returns the exit code.
    int Run();

  private:
    void End();
    void EndIfIdle();

    const Family& m_family;
    const Server& m_server;
    RecordLog m_log;
    Moods m_moods;
    const bool m_usersOwn;
    std::map<std::wstring, LONG> m_settings;
    DWORD m_thread = 0;
    HWND m_window = nullptr;
    LONG m_objects = 0;
    int m_runDocuments = 0;
    int m_userDocuments = 0;
    bool m_quit = false;
};

}  // namespace recording
