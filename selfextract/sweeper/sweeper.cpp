// The cleanup helper's one application object.
#include "sweeper_app.h"

CSweeperApp theApp;
