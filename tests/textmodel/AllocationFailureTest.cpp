// Edits under allocation failure: every allocation of the program can be made to fail from a chosen one
// on, and whatever fails, an edit either happens whole (with its undo record) or not at all, and says so.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <string>

#include "TestSupport.h"
#include "textmodel/BaseStrings.h"

namespace {
// Allocations left before every further one fails; negative: none fails.
long gAllocationsLeft = -1;

// The operator new overloads below all end here. The counter stops at 0 instead of going negative,
// so once the quota is spent each later allocation fails too: with 2 left, two calls succeed, and
// the third and those after it throw until the test sets the counter again.
void* Allocate(std::size_t n) {
  if (gAllocationsLeft == 0) throw std::bad_alloc();
  if (gAllocationsLeft > 0) --gAllocationsLeft;
  // malloc(0) may return null, which would look like exhaustion, while operator new has to return
  // a non-null pointer for size 0, so one byte is asked for instead.
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
// Callers of the nothrow form expect null on failure, and an exception leaving a noexcept function
// would end the program, so bad_alloc becomes null here.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return Allocate(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return Allocate(n);
  } catch (...) {
    return nullptr;
  }
}
// The memory comes from malloc, so the deletes, sized ones included, are replaced together with
// new and give it back through free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace qarvin {
namespace {

using test::CheckInvariants;

struct TEdit {
  const char* what;
  std::function<void(TBaseStrings&)> apply;
  std::function<void(TBaseStrings&)> prepare = nullptr;  // made before allocations start failing
};

TEST(AllocationFailure, AnEditHappensWholeOrNotAtAll) {
  test::TFixedMeasurer fixed;
  const std::u16string start = u"first line\nsecond line that is long enough to wrap\nthird\n\nfifth line";
  // The cases that call SetBulkEditLength(1) lower the bound so that even these short edits take
  // the one-pass way. The undo and redo cases need a prepare step, which builds the history they
  // act on.
  const TEdit edits[] = {
      {"a paste of several lines", [](TBaseStrings& m) { m.SetAnchorPos(15); m.SelectNone(); m.SetSelText(u"one\ntwo\nthree and more and more text"); }},
      {"a replaced selection", [](TBaseStrings& m) { m.SetAnchorPos(3); m.SetCaretPos(40); m.SetSelText(u"X\nY"); }},
      {"a box key", [](TBaseStrings& m) { m.SetBoxMode(true); m.SetAnchorPoint(1, 0); m.SetCaretPoint(3, 3); m.SetSelText(u"k"); }},
      {"a column paste", [](TBaseStrings& m) { m.SetBoxMode(true); m.SetAnchorPoint(2, 1); m.SelectNone(); m.SetSelTextBox(u"a\nb\nc\nd\ne\nf\ng"); }},
      {"a replaced range", [](TBaseStrings& m) { m.ReplaceRange(u"word\nword", 5, 3); }},
      {"a whole text", [](TBaseStrings& m) { m.SetText(u"new\ntext\r\nhere"); }},
      {"a deleted character", [](TBaseStrings& m) { m.SetAnchorPos(10); m.SelectNone(); m.DeleteChar(); }},
      {"a back space", [](TBaseStrings& m) { m.SetAnchorPos(11); m.SelectNone(); m.BackSpace(); }},
      {"an overwritten character", [](TBaseStrings& m) { m.SetAnchorPos(2); m.SelectNone(); m.OverwriteChar(u'Q'); }},
      {"a moved selection", [](TBaseStrings& m) { m.SetAnchorPos(0); m.SetCaretPos(5); m.MoveSelText(3, 2); }},
      {"an indented block", [](TBaseStrings& m) { m.SetAnchorPos(0); m.SetCaretPos(40); m.IndentTab(false); }},
      {"a replacement rebuilding its rows in one pass",
       [](TBaseStrings& m) { m.SetBulkEditLength(1); m.ReplaceRange(u"word\nlonger words than a row holds\nw", 5, 30); }},
      {"a selection replaced in one pass",
       [](TBaseStrings& m) { m.SetBulkEditLength(1); m.SetAnchorPos(12); m.SetCaretPos(60); m.SetSelText(u"\t\tx\ny"); }},
      {"an undo in one pass", [](TBaseStrings& m) { m.SetBulkEditLength(1); m.Undo(); },
       [](TBaseStrings& m) { m.SetAnchorPos(3); m.SetCaretPos(30); m.SetSelText(u"a\nlonger\ntext than it replaces, by far"); }},
      {"an undo", [](TBaseStrings& m) { m.Undo(); },
       [](TBaseStrings& m) { m.SetAnchorPos(3); m.SetCaretPos(30); m.SetSelText(u"a\nlonger\ntext than it replaces, by far"); }},
      {"a redo", [](TBaseStrings& m) { m.Redo(); },
       [](TBaseStrings& m) { m.SetAnchorPos(3); m.SetCaretPos(30); m.SetSelText(u"a\nlonger\ntext than it replaces, by far"); m.Undo(); }},
  };
  for (const auto& e : edits) {
    // The edit without failures, for the text it makes.
    TBaseStrings ref;
    ref.FontObj().SetMeasurer(&fixed, 8, true);
    ref.SetWrapWidth(20);
    ref.SetText(start);
    // Offset 11 is the start of the second line, after ten characters and the LF, so the model
    // also has a mark to keep in order.
    ref.AddMark(11, false);
    if (e.prepare) e.prepare(ref);
    const std::u16string prepared = ref.GetText();
    const int undoPrepared = ref.UndoCount();
    e.apply(ref);
    ref.SetBoxMode(false);
    const std::u16string after = ref.GetText();
    // The loop below tells a refused edit from a completed one by the text alone, so an edit that
    // leaves the text as it was could not be judged.
    ASSERT_NE(after, prepared) << e.what;
    // Plain edits raise the undo count as a redo does, so a redo is recognised by having a prepare
    // step as well.
    const bool isUndo = ref.UndoCount() < undoPrepared, isRedo = e.prepare && ref.UndoCount() > undoPrepared;
    bool sawRefusal = false;
    // Each round builds a fresh model and lets the edit have k allocations. 400 is only a ceiling;
    // the break below normally ends the loop.
    for (long k = 0; k < 400; ++k) {
      TBaseStrings m;
      m.FontObj().SetMeasurer(&fixed, 8, true);
      m.SetWrapWidth(20);
      m.SetText(start);
      m.AddMark(11, false);
      if (e.prepare) e.prepare(m);
      int undo = m.UndoCount();
      gAllocationsLeft = k;
      try {
        e.apply(m);
      } catch (...) {
        // Failures are switched off before FAIL, because building its message allocates memory
        // too.
        gAllocationsLeft = -1;
        FAIL() << e.what << ": allocation " << k << " escaped the edit";
      }
      // Read before the counter is reset. A value above 0 means the edit finished with allocations
      // to spare, so none was refused.
      bool failed = gAllocationsLeft == 0;
      gAllocationsLeft = -1;
      m.SetBoxMode(false);
      std::string where = std::string(e.what) + ", failing from allocation " + std::to_string(k);
      ASSERT_EQ(CheckInvariants(m), "") << where;
      // A refused edit must still close the update brackets it opened, or the model would hold
      // back its later updates.
      ASSERT_EQ(m.UpdateCount(), 0) << where;
      const int step = isUndo ? -1 : 1;
      if (m.GetText() == prepared) {
        ASSERT_EQ(m.UndoCount(), undo) << where << ": nothing changed, nothing recorded";
        ASSERT_EQ(m.LastError(), TEditError::OutOfMemory) << where;
        sawRefusal = true;
      } else {
        ASSERT_EQ(m.GetText(), after) << where;
        ASSERT_EQ(m.UndoCount(), undo + step) << where;
        // Going back and forth once shows that the recorded step is complete and not merely
        // counted. An undo is checked by redoing it, the other edits by undoing them.
        if (isUndo) {
          m.Redo();
          ASSERT_EQ(m.GetText(), prepared) << where << ": redone";
        } else {
          m.Undo();
          ASSERT_EQ(m.GetText(), prepared) << where << ": undone";
          if (!isRedo) {
            m.Redo();
            ASSERT_EQ(m.GetText(), after) << where << ": redone";
          }
        }
        ASSERT_EQ(CheckInvariants(m), "") << where;
      }
      if (!failed) break;  // the edit needed fewer than k allocations: every point is covered
    }
    // With k at 0 the very first allocation fails, so an edit that was never refused would mean
    // the failures did not reach it.
    EXPECT_TRUE(sawRefusal) << e.what;
  }
}

}  // namespace
}  // namespace qarvin
