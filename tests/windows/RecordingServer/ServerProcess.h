#pragma once

#include <windows.h>

#include "Families.h"
#include "RecordLog.h"

namespace recording {

// What one server process is: the family and suite it stands in for, its log, and the
// objects it has handed out. Started by COM it serves one application object and ends once
// every object is released; started by hand it serves nothing and idles until it is killed.
class ServerProcess {
  public:
    ServerProcess(const Family& family, const Server& server, std::wstring logPath);

    const Family& family() const { return m_family; }
    const RecordLog& log() const { return m_log; }
    LONG automationSecurity() const { return m_automationSecurity; }
    void setAutomationSecurity(LONG value) { m_automationSecurity = value; }

    // Counts the objects alive; the last one's release ends the message loop.
    void ObjectCreated();
    void ObjectReleased();

    // Serves COM until every object handed out is released. Returns the exit code.
    int RunEmbedded();
    // Idles until killed.
    [[noreturn]] void RunIdle();

  private:
    const Family& m_family;
    const Server& m_server;
    RecordLog m_log;
    DWORD m_thread = 0;
    LONG m_objects = 0;
    LONG m_automationSecurity = 1;
};

}  // namespace recording
