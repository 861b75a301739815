#pragma once

namespace dravello {

// Whether the C run-time's file descriptor `fd` is a terminal (a console window); on Windows
// its console then also follows the terminal control sequences that redraw a line in place.
bool IsTerminal(int fd);

// Columns of the terminal behind `fd`; 80 when it cannot be told.
int TerminalColumns(int fd);

}  // namespace dravello
