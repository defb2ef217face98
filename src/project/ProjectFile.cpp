/*
 * Converts a project tree to and from its file bytes, and a single branch to and from clipboard
 * bytes. A file holds a signature, a text length, UTF-16LE text with one line per node indented by
 * depth, and then one binary record per node in the same order. Nothing but that order ties a line
 * to its record, so reader and writer must both go parent first, children in sequence. The
 * clipboard form instead stores each node's depth, caption and record together. Both forms share
 * the little-endian reader and writer and the record functions.
 */
#include "project/ProjectFile.h"

#include <cstring>

namespace qarvin {

namespace {

// The smallest item record: two kind bytes, six empty strings, Wait, Reserved, Flags.
constexpr std::size_t kMinRecord = 1 + 1 + 6 * 2 + 1 + 4 + 4;

// U8, U16 and U32 check the remaining bytes first and change nothing on failure. String may
// already have consumed its count when it fails, so callers give up at the first false.
class TReader {
 public:
  explicit TReader(std::string_view b) : FBytes(b) {}
  std::size_t Left() const { return FBytes.size() - FPos; }
  bool U8(std::uint8_t& v) {
    if (Left() < 1) return false;
    v = static_cast<std::uint8_t>(FBytes[FPos++]);
    return true;
  }
  bool U16(std::uint16_t& v) {
    if (Left() < 2) return false;
    v = static_cast<std::uint16_t>(Byte(0) | Byte(1) << 8);
    FPos += 2;
    return true;
  }
  bool U32(std::uint32_t& v) {
    if (Left() < 4) return false;
    v = Byte(0) | Byte(1) << 8 | Byte(2) << 16 | static_cast<std::uint32_t>(Byte(3)) << 24;
    FPos += 4;
    return true;
  }
  // A 16-bit byte count and that many bytes of UTF-16LE; an odd count is damage.
  bool String(std::u16string& s) {
    std::uint16_t n = 0;
    if (!U16(n) || (n & 1) || Left() < n) return false;
    s.resize(n / 2);
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char16_t>(Byte(2 * i) | Byte(2 * i + 1) << 8);
    FPos += n;
    return true;
  }
  // Needs n no larger than Left(): substr would shorten the view, but FPos would still advance by
  // n and Left() would wrap round.
  std::string_view Take(std::size_t n) {
    std::string_view v = FBytes.substr(FPos, n);
    FPos += n;
    return v;
  }

 private:
  // Going through an unsigned byte keeps 0xFF from being sign-extended over its neighbours when
  // the bytes are combined.
  std::uint32_t Byte(std::size_t i) const { return static_cast<std::uint8_t>(FBytes[FPos + i]); }
  std::string_view FBytes;
  std::size_t FPos = 0;
};

// Appends to a string it only borrows, low byte first: U16(0x1234) adds 34 and then 12 in hex.
class TWriter {
 public:
  explicit TWriter(std::string& out) : FOut(out) {}
  void U8(std::uint8_t v) { FOut.push_back(static_cast<char>(v)); }
  void U16(std::uint16_t v) {
    FOut.push_back(static_cast<char>(v & 0xFF));
    FOut.push_back(static_cast<char>(v >> 8));
  }
  void U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) FOut.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  }
  void Units(std::u16string_view s) {
    for (char16_t c : s) U16(static_cast<std::uint16_t>(c));
  }
  bool String(std::u16string_view s) {
    // The limit counts code units while the stored count is in bytes, so three units are written
    // with the count 6. A refused string leaves the output untouched.
    if (s.size() > kMaxProjectString) return false;
    U16(static_cast<std::uint16_t>(s.size() * 2));
    Units(s);
    return true;
  }

 private:
  std::string& FOut;
};

// Reads the fields in the order WriteRecord puts them. The reserved number has to be consumed to
// reach Flags, but its value is dropped, and a kind above the last known one fails the record.
bool ReadRecord(TReader& r, TNodeData& d) {
  std::uint8_t wait = 0;
  std::uint32_t reserved = 0;
  if (!r.U8(d.Kind) || !r.U8(d.Action) || !r.String(d.Path) || !r.String(d.AppPath) || !r.String(d.WorkDir) ||
      !r.String(d.Params) || !r.String(d.Memo) || !r.String(d.Lang) || !r.U8(wait) || !r.U32(reserved) ||
      !r.U32(d.Flags))
    return false;
  d.Wait = wait != 0;
  d.Reserved = 0;
  return d.Kind <= kLastProjectKind;
}

// When a string is too long the fields before it are already in the buffer, so a caller must
// discard the whole output on false.
bool WriteRecord(TWriter& w, const TNodeData& d) {
  w.U8(d.Kind);
  w.U8(d.Action);
  for (const std::u16string* s : {&d.Path, &d.AppPath, &d.WorkDir, &d.Params, &d.Memo, &d.Lang})
    if (!w.String(*s)) return false;
  w.U8(d.Wait ? 1 : 0);
  w.U32(0);
  w.U32(d.Flags);
  return true;
}

// A caption the tree text can carry back unchanged: no line break, no leading TAB or space (those
// count as depth).
bool StorableCaption(std::u16string_view c) {
  // A caption starting with a TAB at depth 1 would be written with two TABs in front and read back
  // at depth 2.
  if (!c.empty() && (c[0] == u'\t' || c[0] == u' ')) return false;
  return c.find_first_of(u"\r\n") == std::u16string_view::npos;
}

// The roots must be the project and the recycle box, in that order, and no other node may claim
// either kind; leaves hold no children.
bool WellFormed(const std::vector<std::unique_ptr<TProjectNode>>& roots) {
  // The size is tested first because the kind tests index both roots.
  if (roots.size() != 2 || roots[0]->Kind() != 0 || roots[1]->Kind() != 1) return false;
  bool ok = true;
  for (auto& root : roots)
    for (auto& c : root->Children)
      WalkNodes(c.get(), [&](TProjectNode* n) {
        if (n->Kind() <= 1 || (!n->IsContainer() && !n->Children.empty())) ok = false;
        return ok;
      });
  return ok;
}

}  // namespace

TProjectReadResult ReadProjectData(std::string_view bytes) {
  TProjectReadResult result;
  // Five to seven bytes with the right signature get past this test and are reported as Damaged,
  // because the length cannot be read.
  if (bytes.size() < 5) {
    result.Error = TProjectReadError::TooShort;
    return result;
  }
  if (std::memcmp(bytes.data(), kProjectSignature, 4) != 0) {
    result.Error = TProjectReadError::NotProject;
    return result;
  }
  // Set in advance so that each plain return below reports damage; None is stored only after the
  // last check.
  result.Error = TProjectReadError::Damaged;
  if (bytes.size() > kMaxProjectFileSize) return result;
  TReader r(bytes.substr(4));
  std::uint32_t treeLength = 0;
  // An odd length would cut a code unit in half, and unit() below reads two bytes at a time.
  if (!r.U32(treeLength) || treeLength > r.Left() || (treeLength & 1)) return result;
  std::string_view text = r.Take(treeLength);
  std::size_t pos = 0;
  if (text.size() >= 2 && static_cast<std::uint8_t>(text[0]) == 0xFF && static_cast<std::uint8_t>(text[1]) == 0xFE) pos = 2;
  auto unit = [&](std::size_t i) {
    return static_cast<char16_t>(static_cast<std::uint8_t>(text[i]) | static_cast<std::uint8_t>(text[i + 1]) << 8);
  };

  // Every line needs a record after the text; counting the lines first bounds what gets allocated.
  std::vector<std::unique_ptr<TProjectNode>> roots;
  // Nodes in line order, which is also the order of the records. The pointers stay valid because
  // moving a unique_ptr does not move its node.
  std::vector<TProjectNode*> order;
  std::vector<TProjectNode*> stack;  // the last node at each depth
  // A record takes at least 23 bytes, so 230 bytes after the text allow no more than 10 lines.
  const std::size_t maxNodes = r.Left() / kMinRecord;
  while (pos < text.size()) {
    std::size_t end = pos;
    while (end < text.size() && unit(end) != u'\n') end += 2;
    std::size_t stop = end;
    if (stop > pos && unit(stop - 2) == u'\r') stop -= 2;
    std::u16string line;
    line.reserve((stop - pos) / 2);
    for (std::size_t i = pos; i < stop; i += 2) line.push_back(unit(i));
    if (end >= text.size() && line.empty()) break;  // nothing after the last line end
    pos = end < text.size() ? end + 2 : end;
    // A CR inside a caption could not be written back.
    if (line.find(u'\r') != std::u16string::npos) return result;
    std::size_t depth = 0;
    while (depth < line.size() && (line[depth] == u'\t' || line[depth] == u' ')) ++depth;
    // A line may go at most one level deeper than the line before it: after a node at depth 2 the
    // stack holds three entries, so depth 3 is accepted and 4 is not.
    if (depth > stack.size() || (order.empty() && depth != 0)) {
      result.Error = TProjectReadError::BadDepth;
      result.Item = line.substr(depth);
      result.Depth = static_cast<int>(depth);
      return result;
    }
    if (order.size() >= maxNodes) return result;
    auto node = MakeNode(line.substr(depth), {});
    TProjectNode* n = node.get();
    // Cutting the stack to the new depth leaves the parent on top. After nodes at depths 0, 1 and
    // 2, a line at depth 1 keeps one entry, the root.
    stack.resize(depth);
    if (depth == 0) roots.push_back(std::move(node));
    else stack.back()->Children.push_back(std::move(node)), n->Parent = stack.back();
    stack.push_back(n);
    order.push_back(n);
  }
  // Records are read only once the whole text is parsed, since they start where the text ends.
  for (TProjectNode* n : order)
    if (!ReadRecord(r, n->Data)) return result;
  if (!WellFormed(roots)) return result;
  for (TProjectNode* n : order) TProjectTree::Renumber(n);
  result.Error = TProjectReadError::None;
  result.Roots = std::move(roots);
  return result;
}

TProjectWriteResult WriteProjectData(const TProjectTree& tree,
                                     const std::function<void(std::size_t done, std::size_t total)>& progress) {
  TProjectWriteResult result;
  if (tree.Count() <= 2) {
    result.Error = TProjectWriteError::TooFewItems;
    return result;
  }
  // The count starts at 2 and grows by 2 per node, so the callback in the loop runs at 512, 1024
  // and so on, about every 256 nodes; the last call reports the full total.
  const std::size_t total = 2 * tree.Count() + 3;
  std::size_t written = 2;  // the signature and the length go first in the file
  if (progress) progress(written, total);
  std::string text;
  text.reserve(tree.Count() * 32);
  TWriter t(text);
  t.U8(0xFF);
  t.U8(0xFE);
  // Text and records grow in separate buffers during one walk, which keeps line and record in step
  // and gives the text length before the file is joined.
  std::string records;
  records.reserve(tree.Count() * 40);
  TWriter w(records);
  for (auto& root : tree.Roots()) {
    // An explicit stack replaces recursion, so a deep tree does not use up the call stack.
    std::vector<std::pair<TProjectNode*, int>> todo{{root.get(), 0}};
    while (!todo.empty() && result.Error == TProjectWriteError::None) {
      auto [n, depth] = todo.back();
      todo.pop_back();
      if (!StorableCaption(n->Caption)) {
        result.Error = TProjectWriteError::BadCaption;
      } else if (!WriteRecord(w, n->Data)) {
        result.Error = TProjectWriteError::StringTooLong;
      } else {
        for (int i = 0; i < depth; ++i) t.U16(u'\t');
        t.Units(n->Caption);
        t.Units(u"\r\n");
        // Pushed in reverse because the last entry is taken first: children A, B go in as B, A and
        // come out as A, B.
        for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) todo.push_back({it->get(), depth + 1});
        written += 2;
        if (progress && (written & 511) == 0) progress(written, total);
      }
      if (result.Error != TProjectWriteError::None) result.Item = n->Caption;
    }
    if (result.Error != TProjectWriteError::None) return result;
  }
  result.Bytes.reserve(8 + text.size() + records.size());
  result.Bytes.append(kProjectSignature, 4);
  TWriter head(result.Bytes);
  // The length includes the two byte-order-mark bytes, which the reader skips inside the text.
  head.U32(static_cast<std::uint32_t>(text.size()));
  result.Bytes += text;
  result.Bytes += records;
  if (progress) progress(total, total);
  return result;
}

// Depths are relative to the copied node, which gets 0. Captions carry a length here, so line
// breaks and leading blanks need no check.
std::optional<std::string> EncodeProjectClipboard(const TProjectNode& node) {
  std::string out;
  TWriter w(out);
  std::vector<std::pair<const TProjectNode*, std::uint32_t>> todo{{&node, 0}};
  while (!todo.empty()) {
    auto [n, depth] = todo.back();
    todo.pop_back();
    w.U32(depth);
    if (!w.String(n->Caption) || !WriteRecord(w, n->Data)) return std::nullopt;
    w.U32(static_cast<std::uint32_t>(n->ImageIndex));
    for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) todo.push_back({it->get(), depth + 1});
  }
  return out;
}

// Several entries at depth 0 give several trees. Any damaged entry discards them all, so the
// result is empty just as for empty input.
std::vector<std::unique_ptr<TProjectNode>> DecodeProjectClipboard(std::string_view bytes) {
  std::vector<std::unique_ptr<TProjectNode>> forest;
  std::vector<TProjectNode*> stack;
  TReader r(bytes);
  while (r.Left() > 0) {
    std::uint32_t depth = 0, image = 0;
    auto node = std::make_unique<TProjectNode>();
    if (!r.U32(depth) || !r.String(node->Caption) || !ReadRecord(r, node->Data) || !r.U32(image)) return {};
    if (depth > stack.size() || node->Kind() <= 1) return {};
    node->ImageIndex = static_cast<std::int32_t>(image);
    // Replaces the 0 that ReadRecord stored; the mark stays in memory, as WriteRecord writes 0 in
    // its place.
    node->Data.Reserved = 1;
    TProjectNode* n = node.get();
    stack.resize(depth);
    if (depth == 0) {
      forest.push_back(std::move(node));
    } else {
      // A parent that is no container refuses the whole input, the same rule WellFormed applies to
      // a file.
      if (!stack.back()->IsContainer()) return {};
      n->Parent = stack.back();
      stack.back()->Children.push_back(std::move(node));
    }
    stack.push_back(n);
  }
  for (auto& root : forest) WalkNodes(root.get(), [](TProjectNode* n) { return TProjectTree::Renumber(n), true; });
  return forest;
}

bool IsProjectFileName(std::u16string_view path) {
  auto endsWith = [&](std::u16string_view ext) {
    if (path.size() < ext.size()) return false;
    std::u16string_view tail = path.substr(path.size() - ext.size());
    for (std::size_t i = 0; i < ext.size(); ++i) {
      char16_t c = tail[i];
      // Only the path's ASCII letters are lowered, so the extension constants have to be lower
      // case to match.
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
      if (c != ext[i]) return false;
    }
    return true;
  };
  return endsWith(kProjectExtension) || endsWith(kOldProjectExtension);
}

}  // namespace qarvin
