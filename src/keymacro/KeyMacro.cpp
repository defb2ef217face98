#include "keymacro/KeyMacro.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "encoding/TextFile.h"
#include "encoding/Unicode.h"
#include "platform/WideMessageDlg.h"
#include "text/Utf16.h"

namespace qarvin {

namespace {

// A macro file is a few lines per keystroke; anything this large is not one.
constexpr std::size_t kMaxMacroFileBytes = 64u << 20;

bool LoneSurrogateIn(std::u16string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) ++i;
      else return true;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return true;
    }
  }
  return false;
}

void Hex4(std::u16string& out, unsigned v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%04X", v & 0xFFFFu);
  for (const char* p = buf; *p; ++p) out += char16_t(*p);
}

void Decimal(std::u16string& out, unsigned v) {
  const std::string s = std::to_string(v);
  out.append(s.begin(), s.end());
}

void ShowWarning(const std::u16string& message, const std::u16string& heading) {
  WideMessageDlg(message, heading, u"警告", 0, 0, 255, TMsgDlgButtons::Ok, TMsgDlgType::Warning);
}

}  // namespace

TWideKeyMacro::~TWideKeyMacro() {
  // The view outlives nothing of ours: it must not call back into a recorder that is gone.
  Unhook();
}

void TWideKeyMacro::Hook() {
  if (FHooked == FControl) return;
  Unhook();
  if (!FControl) return;
  FHooked = FControl;
  FHooked->Hook(*this);
}

void TWideKeyMacro::Unhook() {
  if (!FHooked) return;
  TKeyMacroControl* c = FHooked;
  FHooked = nullptr;
  c->Unhook();
}

void TWideKeyMacro::SetControl(TKeyMacroControl* control) {
  if (control == FControl) return;
  const bool recording = FState == TKeyMacroState::Recording || FState == TKeyMacroState::Paused;
  if (recording) Unhook();
  FControl = control;
  if (!recording) return;
  if (FControl) Hook();
  else CancelRecording();
}

void TWideKeyMacro::ControlDestroyed(TKeyMacroControl* control) {
  if (FHooked == control) FHooked = nullptr;
  if (FControl == control) FControl = nullptr;
}

void TWideKeyMacro::HandleMessage(const TWideKeyMacroData& m) {
  if (FState != TKeyMacroState::Recording) return;
  if (m.Message == kMacroImeChar) {
    ++FPendingIme;
    FRecords.push_back(m);
  } else if (m.Message == kMacroChar && FPendingIme > 0) {
    // The character message the input-method character turns into: already recorded.
    --FPendingIme;
  } else if (m.Message == kMacroKeyDown || m.Message == kMacroChar) {
    FRecords.push_back(m);
  }
}

void TWideKeyMacro::SetState(TKeyMacroState state) {
  if (state == FState) return;
  FState = state;
  if (OnChange) OnChange();
}

bool TWideKeyMacro::StartRecording() {
  if (!FControl || FState == TKeyMacroState::Recording || FState == TKeyMacroState::Playing ||
      FState == TKeyMacroState::Paused)
    return false;
  FRecords.clear();
  FScriptText.clear();
  FPendingIme = 0;
  SetState(TKeyMacroState::Recording);
  Hook();
  return true;
}

void TWideKeyMacro::StopRecording() {
  if (FState != TKeyMacroState::Recording && FState != TKeyMacroState::Paused) return;
  SetState(TKeyMacroState::Ready);
  Unhook();
}

void TWideKeyMacro::CancelRecording() {
  if (FState != TKeyMacroState::Recording && FState != TKeyMacroState::Paused) return;
  Unhook();
  FRecords.clear();
  SetState(TKeyMacroState::Idle);
}

void TWideKeyMacro::PauseResume() {
  if (FState == TKeyMacroState::Recording) SetState(TKeyMacroState::Paused);
  else if (FState == TKeyMacroState::Paused) SetState(TKeyMacroState::Recording);
}

void TWideKeyMacro::StopPlaying() {
  if (FState == TKeyMacroState::Playing) SetState(TKeyMacroState::Ready);
}

void SendKeyRecord(TKeyMacroControl& control, TWideKeyMacroData m) {
  const bool notification = m.Message == kMacroKeyDown || m.Message == kMacroChar;
  // A message the view did not act on ran no command, so the view is still there for the retry.
  if (control.Send(m) == 0 && notification) {
    m.Message -= kMacroPlainOffset;
    control.Send(m);
  }
}

void TWideKeyMacro::PlayOnce() {
  if (!FControl) return;
  if (!FScriptText.empty()) {
    if (OnScriptRun) OnScriptRun(FScriptText, FScriptFile, FControl);
    return;
  }
  // By index: a command reached through a replayed key may clear the records under us.
  for (std::size_t i = 0; i < FRecords.size(); ++i) {
    SendKeyRecord(*FControl, FRecords[i]);
    if (FState != TKeyMacroState::Playing || !FControl) break;
  }
}

void TWideKeyMacro::PlayTimes(int count) {
  for (int i = 0; i < count; ++i) {
    PlayOnce();
    if (FState != TKeyMacroState::Playing) break;
  }
}

void TWideKeyMacro::Clear() {
  Unhook();
  FRecords.clear();
  FScriptText.clear();
  FPendingIme = 0;
  SetState(TKeyMacroState::Idle);
}

bool TWideKeyMacro::LoadFromFile(const std::string& path) {
  std::u16string why;
  TMacroFileText file;
  std::ifstream in(path, std::ios::binary);
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (!in || ec) {
    why = u"ファイルを読み取れません。";
  } else if (size > kMaxMacroFileBytes) {
    why = u"マクロファイルとしては大きすぎます。";
  } else {
    std::ostringstream bytes;
    bytes << in.rdbuf();
    file = DecodeMacroFile(bytes.str());
    why = file.Error;
  }
  if (!file.Ok) {
    std::u16string message = DecodeUtf8(path) + u"\nこのマクロスクリプトファイルのオープンに失敗しました。";
    if (!why.empty()) message += u"\n" + why;
    ShowWarning(message, u"ファイルを開くことができません。");
    return false;
  }
  Clear();
  FScriptText = std::move(file.Text);
  FScriptFile = DecodeUtf8(path);
  SetState(TKeyMacroState::Ready);
  return true;
}

bool TWideKeyMacro::SaveToFile(const std::string& path, int codePage) {
  TSaveRec rec;
  rec.Text = FScriptText.empty() ? GenerateMacroScript(FRecords) : FScriptText;
  rec.CodePage = codePage;
  rec.RetCode = RetCodeCrLf;
  rec.AllowHidden = true;
  if (!SaveTextFile(path, rec)) {
    if (rec.Cancelled) return false;  // the user declined the lossy save: nothing to report
    std::u16string message = DecodeUtf8(path) + u"\nこのファイルへの保存に失敗しました。";
    if (!rec.Error.empty()) message += u"\n" + rec.Error;
    else if (rec.ReadOnlyError) message += u"\n書き込みが禁止されています。";
    ShowWarning(message, u"保存できません。");
    return false;
  }
  FScriptFile = DecodeUtf8(path);
  return true;
}

std::u16string GenerateMacroScript(const TWideKeyMacroDataList& records) {
  std::u16string out = u"with (App){\n";
  out.reserve(records.size() * 48 + 16);
  for (const TWideKeyMacroData& r : records) {
    int kind = 0;
    if (r.Message == kMacroChar || r.Message == kMacroChar - kMacroPlainOffset) kind = 1;
    else if (r.Message == kMacroImeChar) kind = 2;
    out += u"\tkeyEmulate(";
    Decimal(out, unsigned(kind));
    out += u", ";
    Hex4(out, r.Code);
    for (std::uint8_t b : {r.Shift, r.Ctrl, r.Alt}) {
      out += u", ";
      Decimal(out, b);
    }
    out += u");";
    if (kind != 0) {
      out += u" // ";
      // Half a surrogate pair alone on a line would make the file undecodable: it is written as a number.
      if (r.Code < 0x20 || IsSurrogate(r.Code)) Hex4(out, r.Code);
      else out += char16_t(r.Code);
    }
    out += u'\n';
  }
  out += u"}\n";
  return out;
}

TMacroFileText DecodeMacroFile(const std::string& bytes) {
  TMacroFileText out;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t size = bytes.size();
  bool damaged = false;
  if (size >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF))) {
    if (size % 2 != 0) {
      out.Error = u"UTF-16 のファイルが途中で切れています。";
      return out;
    }
    out.Text = DecodeBytes(data, size, data[0] == 0xFF ? 1200 : 1201, &damaged);
    if (damaged || LoneSurrogateIn(out.Text)) {
      out.Text.clear();
      out.Error = u"UTF-16 の文字の並びが壊れています。";
      return out;
    }
  } else {
    const bool mark = size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF;
    const std::string_view body(bytes.data() + (mark ? 3 : 0), size - (mark ? 3 : 0));
    out.Text = DecodeUtf8(body);
    // The decoder replaces what it cannot read: a text that does not encode back to the same bytes
    // had some.
    if (EncodeUtf8(out.Text) != body) {
      out.Text.clear();
      out.Error = u"UTF-8 として読めないバイトが含まれています。";
      return out;
    }
  }
  if (out.Text.find(u'\0') != std::u16string::npos) {
    out.Text.clear();
    out.Error = u"NUL 文字が含まれています。";
    return out;
  }
  out.Ok = true;
  return out;
}

namespace {

// The path with "..", "." and every symbolic link resolved, where the tail need not exist. The
// library's weakly_canonical stops at the first component that does not exist, which may be a link
// whose target is missing: that one is followed here, or the path could lead anywhere once the
// target appears.
std::filesystem::path ResolvePath(std::filesystem::path p) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (int hops = 0; hops < 40; ++hops) {
    p = fs::weakly_canonical(fs::absolute(p, ec), ec);
    if (ec) return {};
    fs::path prefix;
    bool followed = false;
    for (auto it = p.begin(); it != p.end(); ++it) {
      prefix /= *it;
      if (!fs::is_symlink(fs::symlink_status(prefix, ec))) continue;
      const fs::path target = fs::read_symlink(prefix, ec);
      if (ec) return {};
      fs::path next = target.is_absolute() ? target : prefix.parent_path() / target;
      for (auto rest = std::next(it); rest != p.end(); ++rest) next /= *rest;
      p = next;
      followed = true;
      break;
    }
    if (!followed) return p;
  }
  return {};  // a loop of links
}

}  // namespace

std::string ResolveInsideFolder(const std::string& folder, const std::string& path, std::string* relative) {
  namespace fs = std::filesystem;
  if (folder.empty() || path.empty()) return {};
  const fs::path base = ResolvePath(fs::path(folder));
  const fs::path real = ResolvePath(fs::path(path));
  if (base.empty() || real.empty()) return {};
  // Component by component: "/macros-old/x.js" is not inside "/macros".
  auto b = base.begin(), r = real.begin();
  for (; b != base.end(); ++b, ++r) {
    if (b->empty()) continue;  // the trailing separator of a folder path
    if (r == real.end() || *b != *r) return {};
  }
  const fs::path rel = real.lexically_relative(base);
  if (rel.empty() || rel == "." || *rel.begin() == "..") return {};
  if (relative) *relative = rel.generic_string();
  return real.string();
}

}  // namespace qarvin
