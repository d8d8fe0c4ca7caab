// The stub's one application object.
#include "stub_app.h"

CStubApp theApp;
