// The process entry: the start routine around the main routine. The program
// reads no arguments and no environment of its own.
#include "main/routine.h"
#include "main/start.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

int runProgram() {
  return qerp::startProgram([] { return qerp::mainRoutine(qerp::standardParts()); });
}

}  // namespace

#ifdef _WIN32
// The Windows edition is a GUI program (no console window of its own) with
// the UTF-16 entry; it reads its command line no more than the Linux one.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return runProgram(); }
#else
int main() { return runProgram(); }
#endif
