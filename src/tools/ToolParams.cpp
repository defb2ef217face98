/*
 * Turns a tool's templates into text for the shell and for the process's folder. CodeValue gives
 * both expanders the raw value of a code; ExpandToolParams follows the template's own quotes and
 * passes each value through ShellQuote for the place it lands in, while ExpandWorkDir inserts
 * values raw. ToolCommandLine only joins finished pieces, so the program and parameters must
 * already be quoted when they reach it.
 */
#include "tools/ToolParams.h"

#include <string>

#include "textmodel/BaseStrings.h"

namespace qarvin {
namespace {

std::u16string FileNamePart(std::u16string_view path) {
  const std::size_t slash = path.rfind(u'/');
  return std::u16string(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}

std::u16string FolderPart(std::u16string_view path) {
  const std::size_t slash = path.rfind(u'/');
  if (slash == std::u16string_view::npos) return {};
  // A file directly under the root keeps the slash: "/a.txt" gives "/" and "/home/a.txt" gives
  // "/home".
  return std::u16string(path.substr(0, slash == 0 ? 1 : slash));
}

std::u16string Number(int n) {
  const std::string s = std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

// The value of a code, or false when the character is no code in this kind of template.
bool CodeValue(const TToolContext& c, char16_t code, bool workDir, std::u16string& out, bool& wait) {
  switch (code) {
    case u'd': out = FolderPart(c.FileName); return true;
    case u'D': out = FolderPart(c.EditorPath); return true;
    case u'w': out = c.SystemRoot; return true;
    case u's': out = c.SystemFolder; return true;
    case u'g': out = c.ProgramsFolder; return true;
    case u't': out = c.TempFolder; return true;
    case u'p': out = c.DocumentsFolder; return true;
    default: break;
  }
  if (workDir) {
    if (code == u'j') {
      out = c.ProjectItemPath;
      return true;
    }
    return false;
  }
  switch (code) {
    case u'f': out = c.FileName; return true;
    case u'n': out = FileNamePart(c.FileName); return true;
    case u'e': out = c.EditorPath; return true;
    case u'N': out = FileNamePart(c.EditorPath); return true;
    case u'r': out = Number(c.CaretLine); return true;
    case u'c': out = Number(c.CaretColumn); return true;
    // The code succeeds with an empty value and so vanishes. wait is never cleared here or in
    // ExpandToolParams, so the caller must start it at false.
    case u'W': out.clear(); wait = true; return true;
    default: return false;
  }
}

// An allow-list: any character missing from it, such as a space or "~", makes ToolProgram quote
// the whole path.
bool NeedsNoQuotes(std::u16string_view s) {
  if (s.empty()) return false;
  for (char16_t ch : s) {
    const bool plain = (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9') ||
                       ch == u'/' || ch == u'.' || ch == u'_' || ch == u'-' || ch == u'+' || ch == u',' ||
                       ch == u':' || ch == u'@' || ch == u'%' || ch == u'=';
    if (!plain) return false;
  }
  return true;
}

}  // namespace

std::u16string ShellQuote(std::u16string_view value, TShellContext where) {
  std::u16string out;
  // An empty value yields nothing, not a pair of quotes, so it adds no empty argument.
  if (value.empty()) return out;
  out.reserve(value.size() + 8);
  switch (where) {
    case TShellContext::Bare:
      out.push_back(u'\'');
      for (char16_t ch : value) {
        // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one
        // written and the quote reopened: it's becomes 'it'\''s'.
        if (ch == u'\'') out.append(u"'\\''");
        else out.push_back(ch);
      }
      out.push_back(u'\'');
      break;
    case TShellContext::DoubleQuoted:
      for (char16_t ch : value) {
        if (ch == u'\\' || ch == u'"' || ch == u'$' || ch == u'`') out.push_back(u'\\');
        out.push_back(ch);
      }
      break;
    case TShellContext::SingleQuoted:
      for (char16_t ch : value) {
        if (ch == u'\'') out.append(u"'\\''");
        else out.push_back(ch);
      }
      break;
  }
  return out;
}

std::u16string ExpandToolParams(const TToolContext& context, std::u16string_view templ, bool& wait) {
  std::u16string out;
  out.reserve(templ.size());
  TShellContext where = TShellContext::Bare;
  bool escaped = false;  // the last character written was a backslash that escapes the next one
  std::u16string value;
  for (std::size_t i = 0; i < templ.size(); ++i) {
    const char16_t ch = templ[i];
    if (ch == u'%') {
      if (i + 1 >= templ.size()) break;  // a final single "%" is dropped
      const char16_t code = templ[++i];
      if (code == u'%' || !CodeValue(context, code, false, value, wait)) {
        // "%%" and an unknown code both leave one literal percent sign.
        out.push_back(u'%');
        escaped = false;
        continue;
      }
      // A backslash of the template before a code would escape the value's first character and undo
      // its quoting: it goes.
      if (escaped) {
        // In Bare, \%f with the value "a b" would otherwise give \'a b', whose opening quote is
        // literal. With an empty value the backslash would escape the template's next character
        // instead.
        out.pop_back();
        escaped = false;
      }
      // The context needs no update, since a quoted value leaves the shell in the quoting state it
      // began in. A percent sign inside the value is not expanded again.
      out.append(ShellQuote(value, where));
      continue;
    }
    out.push_back(ch);
    if (escaped) {
      escaped = false;
      continue;
    }
    switch (where) {
      case TShellContext::Bare:
        if (ch == u'\\') escaped = true;
        else if (ch == u'\'') where = TShellContext::SingleQuoted;
        else if (ch == u'"') where = TShellContext::DoubleQuoted;
        break;
      case TShellContext::DoubleQuoted:
        if (ch == u'\\') escaped = true;
        else if (ch == u'"') where = TShellContext::Bare;
        break;
      case TShellContext::SingleQuoted:
        if (ch == u'\'') where = TShellContext::Bare;
        break;
    }
  }
  return out;
}

std::u16string ExpandWorkDir(const TToolContext& context, std::u16string_view templ) {
  if (templ.size() >= 2 && templ.front() == u'"' && templ.back() == u'"') templ = templ.substr(1, templ.size() - 2);
  std::u16string out;
  std::u16string value;
  bool wait = false;
  for (std::size_t i = 0; i < templ.size(); ++i) {
    const char16_t ch = templ[i];
    if (ch != u'%') {
      out.push_back(ch);
      continue;
    }
    if (i + 1 >= templ.size()) break;
    const char16_t code = templ[++i];
    if (code != u'%' && CodeValue(context, code, true, value, wait)) out.append(value);
    else out.push_back(u'%');
  }
  return out;
}

std::u16string ToolProgram(std::u16string_view src, std::u16string_view home) {
  if (src.size() >= 3 && src.front() == u'"' && src.back() == u'"') src = src.substr(1, src.size() - 2);
  std::u16string path;
  // The home folder is put in here because quoting would stop the shell from expanding the tilde.
  // With home "/home/u/", "~/bin/x" gives "/home/u/bin/x", without a doubled slash.
  if (src.size() >= 2 && src[0] == u'~' && src[1] == u'/' && !home.empty()) {
    path.assign(home);
    if (path.back() == u'/') path.pop_back();
    path.append(src.substr(1));
  } else {
    path.assign(src);
  }
  return NeedsNoQuotes(path) ? path : ShellQuote(path, TShellContext::Bare);
}

std::u16string ToolCommandLine(std::u16string_view program, std::u16string_view params) {
  std::u16string line(program);
  if (!params.empty()) {
    line.push_back(u' ');
    line.append(params);
  }
  return line;
}

void CaretLineColumn(const TBaseStrings& s, int& line, int& column) {
  const int pos = s.CaretPos();
  const int row = s.CaretPoint().Row;
  const int caretLine = s.RowToLine(row);
  int rowEnd = s.RowOffset(row) + s.RowLength(row);
  // The line end is not part of the row's text, so a caret standing just before it already gets
  // column 0.
  if (rowEnd > 0 && rowEnd <= s.TextLength() && s.Chars(rowEnd - 1) == u'\n') --rowEnd;
  line = caretLine + 1;
  // The column counts from the start of the logical line, not of the wrapped row: with the line at
  // 10, its second row at 90 and the caret at 95, it is 86.
  column = pos >= rowEnd ? 0 : pos - s.RowOffset(s.LineToRow(caretLine)) + 1;
}

}  // namespace qarvin
