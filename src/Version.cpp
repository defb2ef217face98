/*
 * Holds the version as a string literal, so callers never free it.
 */
#include "Version.h"

namespace qarvin {

const char* QarvinVersion() { return "3.0.0"; }

}  // namespace qarvin
