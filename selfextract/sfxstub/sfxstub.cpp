// Entry of the stub program. The package is read by the application that
// grows here; until then the stub starts, finds its device and ends.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPWSTR, int) { return 0; }
