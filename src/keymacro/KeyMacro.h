// The key macro recorder: keystrokes typed into an editor view, kept with their message numbers so
// that they replay exactly, and saved as a script that replays them through App.KeyEmulate. The view
// is reached only through TKeyMacroControl, which the GUI implements over the editor widget.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qarvin {

enum class TKeyMacroState { Idle = 0, Recording = 1, Ready = 2, Playing = 3, Paused = 4 };

// The message numbers a macro keeps (they are the ones macro files and App.KeyEmulate speak).
inline constexpr std::uint32_t kMacroKeyDown = 0xBD00;  // key-down as the view's own notification
inline constexpr std::uint32_t kMacroChar = 0xBD02;     // character as the view's own notification
inline constexpr std::uint32_t kMacroImeChar = 0x286;   // a character committed by the input method
// A notification the view leaves alone goes once more as the plain message (0x100 key-down, 0x102 char).
inline constexpr std::uint32_t kMacroPlainOffset = 0xBC00;

struct TWideKeyMacroData {
  std::uint32_t Message = 0;
  std::uint16_t Code = 0;    // virtual-key code or UTF-16 code unit
  std::int32_t Param = 0;    // the message's second parameter as received
  std::uint8_t Shift = 0, Ctrl = 0, Alt = 0;  // 0x80 while held, bit 0 the toggle state
  bool operator==(const TWideKeyMacroData&) const = default;
};
using TWideKeyMacroDataList = std::vector<TWideKeyMacroData>;

class TWideKeyMacro;

// The view recorded from and played into.
class TKeyMacroControl {
 public:
  virtual ~TKeyMacroControl() = default;
  // From Hook until Unhook the view hands each key-down, character and input-method character to
  // Macro.HandleMessage before it acts on it.
  virtual void Hook(TWideKeyMacro& macro) = 0;
  virtual void Unhook() = 0;
  // Delivers one message with its modifier bytes in force; 0 means the view did not act on it.
  virtual int Send(const TWideKeyMacroData& message) = 0;
};

// One recorded message as playback delivers it: a notification the view leaves alone goes again as the
// plain message. Script key emulation replays through this too, so a saved macro plays like the
// recording.
void SendKeyRecord(TKeyMacroControl& control, TWideKeyMacroData message);

// A loaded macro is replayed as a script: its text, its file and the view it plays into.
using TScriptRunEvent =
    std::function<void(const std::u16string& text, const std::u16string& file, TKeyMacroControl* control)>;

class TWideKeyMacro {
 public:
  TWideKeyMacro() = default;
  TWideKeyMacro(const TWideKeyMacro&) = delete;
  TWideKeyMacro& operator=(const TWideKeyMacro&) = delete;
  ~TWideKeyMacro();

  TKeyMacroControl* Control() const { return FControl; }
  // While recording the old view is unhooked and the new one hooked; no view ends the recording.
  void SetControl(TKeyMacroControl* control);
  // The view is being destroyed: forgotten without being called again.
  void ControlDestroyed(TKeyMacroControl* control);

  std::function<void()> OnChange;
  TScriptRunEvent OnScriptRun;

  TKeyMacroState State() const { return FState; }
  const TWideKeyMacroDataList& Records() const { return FRecords; }
  const std::u16string& ScriptText() const { return FScriptText; }
  const std::u16string& ScriptFile() const { return FScriptFile; }

  // Called by the hooked view for every key-down, character and input-method character message.
  void HandleMessage(const TWideKeyMacroData& message);

  void SetState(TKeyMacroState state);
  // False when there is no view or the state forbids it (recording, playing or paused).
  bool StartRecording();
  void StopRecording();
  void CancelRecording();
  void PauseResume();
  void StopPlaying();
  void PlayOnce();
  void PlayTimes(int count);
  void Clear();
  // Failures are shown (the message dialog) and leave the recorder as it was.
  bool LoadFromFile(const std::string& path);
  // The loaded script text, or the generated script, as UTF-16LE with its mark and CR LF line ends,
  // replacing the file atomically. A code page other than UTF-16 asks before characters are lost.
  bool SaveToFile(const std::string& path, int codePage = 1200);

 private:
  void Hook();
  void Unhook();

  TKeyMacroState FState = TKeyMacroState::Idle;
  TWideKeyMacroDataList FRecords;
  std::u16string FScriptText, FScriptFile;
  int FPendingIme = 0;
  TKeyMacroControl* FControl = nullptr;
  TKeyMacroControl* FHooked = nullptr;
};

// The script that replays Records through App.KeyEmulate, lines ending LF.
std::u16string GenerateMacroScript(const TWideKeyMacroDataList& records);

// A macro file's text: a mark decides UTF-16 (either order) or UTF-8, no mark means the system's
// code page (UTF-8 here). A file that does not decode exactly is refused: Error says why.
struct TMacroFileText {
  bool Ok = false;
  std::u16string Text;
  std::u16string Error;
};
TMacroFileText DecodeMacroFile(const std::string& bytes);

// The real path of Path when it lies inside Folder once "..", "." and symbolic links of both are
// resolved; empty otherwise. Relative is then Path relative to Folder.
std::string ResolveInsideFolder(const std::string& folder, const std::string& path, std::string* relative = nullptr);

}  // namespace qarvin
