#pragma once

namespace qarvin {

// The program's version as shown in the About box and written into the settings file.
const char* QarvinVersion();

}  // namespace qarvin
