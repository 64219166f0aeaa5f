// The process entry: the start routine around the main routine. The program
// reads no arguments and no environment of its own.
#include "main/routine.h"
#include "main/start.h"

int main() {
  return qerp::startProgram([] { return qerp::mainRoutine(qerp::standardParts()); });
}
