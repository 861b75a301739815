#pragma once

#include <QString>
#include <functional>
#include <thread>

namespace dravello {

// While it lives, whatever the process writes to its standard error (the renderer's
// failure lines, library warnings) arrives line by line at `onLine`, called on a reader
// thread, so that a live progress bar can print those lines above itself instead of being
// torn by them. terminalFd() is the original standard error.
class StderrLines {
  public:
    explicit StderrLines(std::function<void(const QString& line)> onLine);
    ~StderrLines();
    StderrLines(const StderrLines&) = delete;
    StderrLines& operator=(const StderrLines&) = delete;

    // -1 when the redirection could not be set up (stderr is then left as it was).
    int terminalFd() const { return m_terminalFd; }

  private:
    void readLines();

    std::function<void(const QString&)> m_onLine;
    int m_terminalFd = -1;
    int m_readFd = -1;
    std::thread m_reader;
};

}  // namespace dravello
