// A Windows GUI program that does nothing but carry the product's resources
// (icon group, version information, manifest): what the resource read-back
// and the installer are checked against while the Windows tree links no
// product executable.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return 0; }
