// version.cpp - the version exports, constant text in static storage.
#include <zelkutil/ZelkUtil.h>

extern "C" {

const char* zelkUtilVersionString(void) { return "10.0.34.0"; }
const char* zelkUtilVersionModifierString(void) { return "a"; }
const char* zelkUtilFrameworkVersionString(void) { return "10a"; }
const char* zelkUtilBuildInformation(void) { return "\n"; }

}  // extern "C"
