/*
 * Builds project items from paths and texts, then sorts, retires, scans and repairs them without
 * any user interface. The factories return detached nodes whose kind decides where the target is
 * kept: AppPath for applications, Path for files and macros. The search for lost files and the
 * path repair rely on that split. Code that rearranges children goes through TProjectTree or calls
 * Renumber itself, which keeps Parent and row numbers right. Folder scans and path repairs stop
 * when their progress callback returns false and keep what was done so far. The rest expands
 * escapes in fixed texts and placeholders in item parameters and working folders.
 */
#include "project/ProjectOps.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "encoding/Unicode.h"
#include "settings/FileMask.h"

namespace qarvin {

namespace {

// Folds ASCII letters only, so names that differ in the case of an accented letter count as
// different.
char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

bool EqualNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

// Orders by the folded text and breaks a tie by exact spelling, so 0 means identical strings.
// "a.txt" and "A.txt" fold alike, then "A.txt" comes first because 'A' (65) is below 'a' (97).
int CompareNoCase(std::u16string_view a, std::u16string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t x = Upper(a[i]), y = Upper(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
}

// Count includes the roots, so a tree with fewer than two nodes cannot hold both the project root
// and the recycle box.
void CheckParent(TProjectTree& tree, TProjectNode* parent, const char16_t* what) {
  if (tree.Count() < 2 || !parent || tree.IsInRecycleBox(parent)) throw TProjectError(what);
}

}  // namespace

// The base class is initialised before FMessage, so the text is encoded before it is moved away.
TProjectError::TProjectError(std::u16string message)
    : std::runtime_error(EncodeUtf8(message)), FMessage(std::move(message)) {}

std::u16string ProjectFileName(std::u16string_view path) {
  const std::size_t slash = path.rfind(u'/');
  return std::u16string(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}

// A file directly below the root keeps the slash: "/a.txt" gives "/", "/src/a.txt" gives "/src",
// and a bare name gives an empty folder.
std::u16string ProjectFolderOf(std::u16string_view path) {
  const std::size_t slash = path.rfind(u'/');
  if (slash == std::u16string_view::npos) return {};
  return std::u16string(path.substr(0, slash == 0 ? 1 : slash));
}

// Works on the file name alone, so a dot in a folder name is not taken for an extension. A leading
// dot does not start one either: ".profile" gives nothing, "a.tar.gz" gives ".gz".
std::u16string ProjectExtension(std::u16string_view path) {
  const std::u16string name = ProjectFileName(path);
  const std::size_t dot = name.rfind(u'.');
  return dot == std::u16string::npos || dot == 0 ? std::u16string() : name.substr(dot);
}

std::u16string ScriptLanguageOf(std::u16string_view path) {
  const std::u16string ext = ProjectExtension(path);
  if (EqualNoCase(ext, u".js")) return u"JScript";
  if (EqualNoCase(ext, u".vbs")) return u"VBScript";
  return {};
}

std::unique_ptr<TProjectNode> MakeFileItem(std::u16string_view path) {
  TNodeData d;
  d.Reserved = 1;
  d.WorkDir = ProjectFolderOf(path);
  const std::u16string ext = ProjectExtension(path);
  if (EqualNoCase(ext, u".exe")) {
    d.Kind = static_cast<std::uint8_t>(TProjectKind::Application);
    // An application's target goes into AppPath and Path stays empty; BrokenLinkItems and
    // RebuildBelow read AppPath for this kind.
    d.AppPath = std::u16string(path);
    d.Flags = kFlagInputNone;
  } else if (std::u16string lang = ScriptLanguageOf(path); !lang.empty()) {
    d.Kind = static_cast<std::uint8_t>(TProjectKind::Macro);
    d.Path = std::u16string(path);
    d.Lang = std::move(lang);
  } else {
    d.Kind = static_cast<std::uint8_t>(TProjectKind::File);
    d.Path = std::u16string(path);
  }
  return MakeNode(ProjectFileName(path), std::move(d));
}

std::unique_ptr<TProjectNode> MakeGroupItem(std::u16string caption, std::u16string folder, std::uint8_t kind) {
  TNodeData d;
  // A kind that is not a group kind falls back to 2, the kind ScanFolder uses for linked groups.
  d.Kind = IsGroupKind(kind) ? kind : 2;
  d.Path = std::move(folder);
  d.AppPath = u"xdg-open";
  d.Reserved = 1;
  return MakeNode(std::move(caption), std::move(d));
}

std::unique_ptr<TProjectNode> MakeInternetItem(std::u16string caption, std::u16string address) {
  TNodeData d;
  d.Kind = static_cast<std::uint8_t>(TProjectKind::Internet);
  d.Path = std::move(address);
  d.Reserved = 1;
  return MakeNode(std::move(caption), std::move(d));
}

std::unique_ptr<TProjectNode> MakeFixedTextItem(std::u16string text) {
  TNodeData d;
  d.Kind = static_cast<std::uint8_t>(TProjectKind::FixedText);
  // The text serves as both content and caption, so it must be copied here before the return
  // statement moves it.
  d.Path = text;
  d.Reserved = 1;
  return MakeNode(std::move(text), std::move(d));
}

TProjectNode* AddFileItem(TProjectTree& tree, TProjectNode* parent, std::u16string_view path) {
  auto node = MakeFileItem(path);
  const char16_t* error = node->Kind() == 9    ? u"Application node making error."
                          : node->Kind() == 10 ? u"Macro node making error."
                                               : u"File node making error.";
  // The parent is checked before AddTarget runs, because AddTarget would send a null or recycled
  // parent to the project root instead of refusing it. A leaf is accepted, and the new item then
  // goes first in that leaf's group.
  CheckParent(tree, parent, error);
  std::vector<std::unique_ptr<TProjectNode>> one;
  one.push_back(std::move(node));
  return tree.InsertFirst(tree.AddTarget(parent), std::move(one));
}

std::vector<std::unique_ptr<TProjectNode>> FixedTextsFromText(std::u16string_view text) {
  std::vector<std::unique_ptr<TProjectNode>> items;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find_first_of(u"\r\n", pos);
    if (end == std::u16string_view::npos) end = text.size();
    if (end > pos) items.push_back(MakeFixedTextItem(std::u16string(text.substr(pos, end - pos))));
    if (end == text.size()) break;
    // CR LF counts as one break, a lone CR or LF as one too. For "a\r\n\r\nb" pos goes 0, 3, 5 and
    // the items are "a" and "b"; the empty line between them is skipped.
    pos = end + (text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n' ? 2 : 1);
  }
  return items;
}

// Empty pieces vanish, so " *.c ; .txt;" yields "*.c" and "*.txt". Input of only blanks and
// semicolons yields an empty list, which MatchesProjectMasks takes as matching every name.
std::vector<std::u16string> SplitProjectMasks(std::u16string_view masks) {
  std::vector<std::u16string> out;
  std::size_t pos = 0;
  while (pos <= masks.size()) {
    std::size_t end = masks.find(u';', pos);
    if (end == std::u16string_view::npos) end = masks.size();
    std::u16string m(masks.substr(pos, end - pos));
    while (!m.empty() && m.front() == u' ') m.erase(m.begin());
    while (!m.empty() && m.back() == u' ') m.pop_back();
    // ".txt" means what "*.txt" means.
    if (!m.empty() && m.front() == u'.') m.insert(m.begin(), u'*');
    if (!m.empty()) out.push_back(std::move(m));
    pos = end + 1;
  }
  return out;
}

bool MatchesProjectMasks(std::u16string_view name, const std::vector<std::u16string>& masks) {
  if (masks.empty()) return true;
  return std::any_of(masks.begin(), masks.end(), [&](const std::u16string& m) { return MatchesMask(name, m); });
}

// A folder that cannot be opened gives an empty list, not an error. After a cancelled scan the
// items gathered so far are still returned, so the caller has to look at scan.Cancelled to tell a
// partial result from a full one.
std::vector<std::unique_ptr<TProjectNode>> ScanFolder(const std::u16string& folder, TFolderScan& scan) {
  std::vector<std::unique_ptr<TProjectNode>> items;
  const std::string dirPath = EncodeUtf8(folder);
  DIR* dir = opendir(dirPath.c_str());
  if (!dir) return items;
  // The type readdir reports spares a stat per entry; only links and file systems that report no
  // type are asked.
  std::vector<std::pair<std::string, unsigned char>> entries;
  while (dirent* e = readdir(dir)) {
    const std::string_view n = e->d_name;
    if (n != "." && n != "..") entries.emplace_back(n, e->d_type);
  }
  // Closed before the loop below descends, so deep folder trees do not pile up open directory
  // handles.
  closedir(dir);
  std::sort(entries.begin(), entries.end());
  items.reserve(entries.size());
  const std::u16string prefix = folder.empty() || folder.back() != u'/' ? folder + u'/' : folder;
  std::string full = dirPath + "/";
  const std::size_t base = full.size();
  for (const auto& [n, type] : entries) {
    if (scan.Cancelled) break;
    // Cuts the shared buffer back to the folder part, ready for the next entry's name.
    full.resize(base);
    full += n;
    bool isDir = type == DT_DIR, isFile = type == DT_REG;
    if (type == DT_UNKNOWN || type == DT_LNK) {
      struct stat st {};
      // lstat: a link to a folder is not entered (it may loop); a link to a file is taken for its file.
      if (lstat(full.c_str(), &st) == 0) {
        isDir = S_ISDIR(st.st_mode);
        isFile = S_ISREG(st.st_mode);
        if (S_ISLNK(st.st_mode)) isFile = stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode);
      }
    }
    if (isDir || isFile) {
      const std::u16string name = DecodeUtf8(n);
      if (isDir) {
        // Masks apply to files only, so a subfolder becomes a group even when nothing inside it
        // matches.
        auto group = MakeGroupItem(name, prefix + name, 2);
        group->Children = ScanFolder(group->Data.Path, scan);
        // Children was assigned directly, so the parent pointers and rows of this level must be
        // set here; inserting the group later numbers only the group itself.
        TProjectTree::Renumber(group.get());
        items.push_back(std::move(group));
      } else if (MatchesProjectMasks(name, scan.Masks)) {
        items.push_back(MakeFileItem(prefix + name));
      }
    }
    // The counter lives in scan and is shared by the recursion, so it runs on through subfolders.
    // A folder is counted after its content.
    ++scan.Done;
    if (scan.Progress && !scan.Progress(scan.Done)) scan.Cancelled = true;
  }
  return items;
}

void MoveToRecycleBox(TProjectTree& tree, TProjectNode* node) {
  // Kinds 0 and 1 are the two roots. They have no parent, so Take would return null for them and
  // Append would store an empty child.
  if (!node || node->Kind() <= 1 || tree.IsInRecycleBox(node) || !tree.RecycleBox())
    throw TProjectError(u"This item cannot be moved to recycle box.");
  tree.Append(tree.RecycleBox(), tree.Take(node));
}

bool EmptyRecycleBox(TProjectTree& tree) {
  TProjectNode* box = tree.RecycleBox();
  if (!box || box->Children.empty()) return false;
  // Destroys the nodes with their subtrees, so pointers to anything in the box are invalid
  // afterwards.
  box->Children.clear();
  return true;
}

std::vector<TProjectNode*> BrokenLinkItems(const TProjectTree& tree, const std::function<bool(const std::u16string&)>& exists) {
  std::vector<TProjectNode*> out;
  if (TProjectNode* root = tree.ProjectRoot())
    WalkNodes(root, [&](TProjectNode* n) {
      if ((n->Kind() == 8 && !exists(n->Data.Path)) || (n->Kind() == 9 && !exists(n->Data.AppPath))) out.push_back(n);
      return true;
    });
  return out;
}

// Lists only groups with no children at all. If group A holds nothing but the empty group B, only
// B is returned; A would appear in a later call once B is removed.
std::vector<TProjectNode*> EmptyGroups(const TProjectTree& tree) {
  std::vector<TProjectNode*> out;
  if (TProjectNode* root = tree.ProjectRoot())
    WalkNodes(root, [&](TProjectNode* n) {
      if (IsGroupKind(n->Kind()) && n->Children.empty()) out.push_back(n);
      return true;
    });
  return out;
}

void SortItems(TProjectTree& tree, TProjectNode* node, bool deep, bool byExtension) {
  if (!node) return;
  if (!node->IsContainer()) node = node->Parent;
  if (!node) return;
  auto less = [byExtension](const std::unique_ptr<TProjectNode>& a, const std::unique_ptr<TProjectNode>& b) {
    const bool ga = a->IsContainer(), gb = b->IsContainer();
    if (ga != gb) return ga;
    // Both sides are of the same sort here, so this applies to leaves only; groups are ordered by
    // caption even when sorting by extension. "b.c" comes before "a.h", since ".c" is below ".h".
    if (byExtension && !ga) {
      const int c = CompareNoCase(ProjectExtension(a->Caption), ProjectExtension(b->Caption));
      if (c != 0) return c < 0;
    }
    return CompareNoCase(a->Caption, b->Caption) < 0;
  };
  auto sortOne = [&](TProjectNode* n) {
    // The children are moved out, sorted and handed back through Reorder, which gives them their
    // new row numbers.
    std::vector<std::unique_ptr<TProjectNode>> order = std::move(n->Children);
    std::stable_sort(order.begin(), order.end(), less);
    tree.Reorder(n, std::move(order));
  };
  if (!deep) {
    sortOne(node);
    return;
  }
  WalkNodes(node, [&](TProjectNode* n) {
    if (!n->IsContainer()) return false;
    sortOne(n);
    return true;
  });
}

// Covers every root, so file items in the recycle box change too. The count is of items matched,
// including the reference itself if it is in the tree, whether or not a field got a new value.
int UnifyFileItems(TProjectTree& tree, const TProjectNode& reference, const TUnifyChoice& choice) {
  const std::u16string ext = ProjectExtension(reference.Data.Path);
  // A copy, because the reference may be one of the items the walk writes to.
  const TNodeData ref = reference.Data;
  int changed = 0;
  for (auto& root : tree.Roots())
    WalkNodes(root.get(), [&](TProjectNode* n) {
      if (n->Kind() != 8) return true;
      if (choice.SameExtension && !EqualNoCase(ProjectExtension(n->Data.Path), ext)) return true;
      if (choice.WorkDir) n->Data.WorkDir = ref.WorkDir;
      if (choice.AppPath) n->Data.AppPath = ref.AppPath;
      if (choice.Params) n->Data.Params = ref.Params;
      if (choice.Wait) n->Data.Wait = ref.Wait;
      if (choice.Action) n->Data.Action = ref.Action;
      ++changed;
      return true;
    });
  return changed;
}

namespace {

// Each group hands its own Path to its children, not its parent's, so a group without a folder
// leaves its direct items alone while its subgroups are still visited. A false return unwinds all
// levels; repairs already made stay.
bool RebuildBelow(TProjectNode* node, const std::u16string& folder, const std::function<bool(const std::u16string&)>& exists,
                  const std::function<bool()>& progress, int& repaired) {
  for (auto& c : node->Children) {
    TProjectNode* n = c.get();
    if (progress && !progress()) return false;
    if (IsGroupKind(n->Kind())) {
      if (!RebuildBelow(n, n->Data.Path, exists, progress, repaired)) return false;
      continue;
    }
    if (folder.empty() || (n->Kind() != 8 && n->Kind() != 9 && n->Kind() != 10)) continue;
    std::u16string& target = n->Kind() == 9 ? n->Data.AppPath : n->Data.Path;
    std::u16string dir = folder;
    while (dir.size() > 1 && dir.back() == u'/') dir.pop_back();
    // With folder "/src/" and target "/old/a.c" the candidate is "/src/a.c". If it exists, it
    // becomes the target and "/src" the working folder; otherwise the item keeps both old values.
    const std::u16string candidate = dir + u'/' + ProjectFileName(target);
    if (ProjectFileName(target).empty() || !exists(candidate)) continue;
    target = candidate;
    n->Data.WorkDir = dir;
    ++repaired;
  }
  return true;
}

}  // namespace

int RebuildPaths(TProjectNode* node, const std::function<bool(const std::u16string&)>& exists,
                 const std::function<bool()>& progress) {
  int repaired = 0;
  if (node && node->IsContainer()) RebuildBelow(node, node->Data.Path, exists, progress, repaired);
  return repaired;
}

// Each escape yields no more units than it takes, so the reserved size is enough. "a\cb" becomes
// "ab" with Caret 1.
TFixedText ExpandFixedText(std::u16string_view text) {
  TFixedText out;
  out.Text.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'\\') {
      out.Text.push_back(text[i]);
      continue;
    }
    if (i + 1 >= text.size()) break;  // a final lone backslash is dropped
    const char16_t c = text[++i];
    switch (c) {
      case u'n': out.Text.push_back(u'\n'); break;
      case u't': out.Text.push_back(u'\t'); break;
      case u'\\': out.Text.push_back(u'\\'); break;
      case u'c':
        // The offset counts units of the expanded text, not of the input. Later \c marks are
        // removed without moving the caret.
        if (out.Caret < 0) out.Caret = static_cast<std::ptrdiff_t>(out.Text.size());
        break;
      default:
        // An unknown escape is kept whole, so "\x" stays "\x".
        out.Text.push_back(u'\\');
        out.Text.push_back(c);
    }
  }
  return out;
}

// Nothing is special to the shell inside single quotes except the closing quote, so each ' closes
// the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'. An empty value gives
// '', which still counts as an argument.
std::u16string ShellQuote(std::u16string_view value) {
  std::u16string out = u"'";
  for (char16_t ch : value) {
    if (ch == u'\'') out += u"'\\''";
    else out.push_back(ch);
  }
  out.push_back(u'\'');
  return out;
}

namespace {

enum class TQuoting { Bare, Double, Single, None };

std::u16string QuoteIn(std::u16string_view v, TQuoting q) {
  switch (q) {
    case TQuoting::None: return std::u16string(v);
    case TQuoting::Bare: return ShellQuote(v);
    case TQuoting::Single: {
      // Close the user's quote, add the value quoted on its own, and open it again.
      std::u16string q1 = ShellQuote(v);
      return u"'" + q1 + u"'";
    }
    case TQuoting::Double: {
      std::u16string out;
      for (char16_t ch : v) {
        // These four characters keep a special meaning inside double quotes in the shell, so a$b
        // is written a\$b.
        if (ch == u'"' || ch == u'\\' || ch == u'$' || ch == u'`') out.push_back(u'\\');
        out.push_back(ch);
      }
      return out;
    }
  }
  return {};
}

// Parameters start in the Bare state and follow the quotes of the template; a working folder stays
// in None, so its values go in unchanged. In parameters, cc %f with the file "/a b.c" gives cc '/a
// b.c'.
std::u16string Expand(std::u16string_view text, const TParamContext& c, bool workDir) {
  std::u16string out;
  TQuoting state = workDir ? TQuoting::None : TQuoting::Bare;
  const std::u16string folder = ProjectFolderOf(c.File), programFolder = ProjectFolderOf(c.Program);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t ch = text[i];
    if (ch != u'%') {
      out.push_back(ch);
      if (workDir) continue;
      // Follow the template's own quoting so that a value is quoted for where it lands.
      if (state == TQuoting::Bare && ch == u'\'') state = TQuoting::Single;
      else if (state == TQuoting::Single && ch == u'\'') state = TQuoting::Bare;
      else if (state == TQuoting::Bare && ch == u'"') state = TQuoting::Double;
      else if (state == TQuoting::Double && ch == u'"' && (out.size() < 2 || out[out.size() - 2] != u'\\')) state = TQuoting::Bare;
      continue;
    }
    if (i + 1 >= text.size()) break;  // a final lone % is dropped
    const char16_t code = text[++i];
    std::u16string value;
    bool known = true;
    switch (code) {
      // This continue goes on with the outer loop, so the percent sign is added without quoting.
      case u'%': out.push_back(u'%'); continue;
      case u'f': value = c.File; break;
      case u'n': value = ProjectFileName(c.File); break;
      case u'd': value = folder; break;
      case u'e': value = c.Program; break;
      case u'N': value = ProjectFileName(c.Program); break;
      case u'D': value = programFolder; break;
      case u'w': value = u"/"; break;
      case u's': value = u"/usr/bin"; break;
      case u'g': value = u"/usr"; break;
      case u't': value = c.Temp; break;
      case u'p': value = c.Documents; break;
      // Only a working folder knows %j; %r and %c are the reverse and work only in parameters.
      case u'j': value = c.ProjectItem; known = workDir; break;
      case u'r':
      case u'c': {
        known = !workDir;
        for (char digit : std::to_string(code == u'r' ? c.Line : c.Column)) value.push_back(static_cast<char16_t>(digit));
        break;
      }
      case u'W':
        if (!workDir) continue;  // a wait request of the tools; items ignore it
        known = false;
        break;
      default: known = false;
    }
    // Codes that name a file make no sense as a folder, so here they are treated like unknown
    // ones; %d and %D remain usable.
    if (workDir && (code == u'f' || code == u'n' || code == u'e' || code == u'N')) known = false;
    // The code letter has already been consumed, so "a%xb" becomes "a%b".
    if (!known) {
      out.push_back(u'%');  // an unknown code leaves the percent sign alone
      continue;
    }
    out += QuoteIn(value, state);
  }
  return out;
}

}  // namespace

std::u16string ExpandItemParams(std::u16string_view text, const TParamContext& c) { return Expand(text, c, false); }
std::u16string ExpandItemWorkDir(std::u16string_view text, const TParamContext& c) { return Expand(text, c, true); }

// Applications are left out, as are items with an empty path. A file that appears in several items
// is listed once for each.
std::vector<std::u16string> ProjectItemFiles(const TProjectNode* node) {
  std::vector<std::u16string> out;
  if (!node) return out;
  if (!node->IsContainer() && node->Parent) node = node->Parent;
  // WalkNodes takes a non-const node; the cast is sound because the callback only reads.
  WalkNodes(const_cast<TProjectNode*>(node), [&](TProjectNode* n) {
    if ((n->Kind() == 8 || n->Kind() == 10) && !n->Data.Path.empty()) out.push_back(n->Data.Path);
    return true;
  });
  return out;
}

}  // namespace qarvin
