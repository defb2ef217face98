// A headless batch run: `qarvin --batch [--answers FILE] SCRIPT [FILE...]` runs a macro on the
// named files with the editor's own objects, and no window, lock or settings write.
#pragma once

#include <functional>
#include <string>

namespace qarvin {

// Runs the whole program for a batch command line and returns its exit status: 0 done, 1 script
// error, 2 bad command line, answers file or file to open, 3 interrupted, 4 no engine for the
// script's language. Called before any application object exists. ShippedDataDir gives the shipped
// data for a program folder: read (never copied) when the user has no data folder yet.
int RunBatch(int argc, char** argv, const std::function<std::string(const std::string& programDir)>& shippedDataDir);

}  // namespace qarvin
