// Settings files as a user, a crash or an attacker may leave them: loading refuses what it must,
// every reader falls back to its defaults, and a loaded document saves to a file that loads again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "settings/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qarvin;
  TSettingsDocument doc;
  if (doc.LoadFromBytes(std::string_view(reinterpret_cast<const char*>(data), size)) != TSettingsLoad::Loaded)
    return 0;
  TStartupSettings startup;
  try {
    TSettings::ReadStartup(doc, startup);
  } catch (const TSettingsError&) {
    // An invalid command name stops the start-up reading, as it must.
  }
  TSettings::ReadWindow(doc);
  TSettings::ReadSaveOptions(doc);
  TSettings::ReadCompleteSize(doc);
  TSettings::ReadGrepOptions(doc);
  TSettings::ReadFileMemory(doc, u"/tmp/a.txt");
  TSettings::AddFileHistory(doc, u"/tmp/a.txt");
  TSettings::PruneMarks(doc, 46000.0);
  TSettingsDocument again;
  if (again.LoadFromBytes(doc.SaveToBytes()) != TSettingsLoad::Loaded) std::abort();
  return 0;
}
