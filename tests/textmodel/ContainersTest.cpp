/*
 * Runs the gap buffer and the row list through thousands of random operations beside a plain
 * string or vectors that take each change at once, and compares the two after every step, so a
 * difference shows at the step that caused it. The generators have fixed seeds, which lets a
 * failing step be run again. Short fixed sequences then cover buffer capacity, the null behind the
 * last pointer and the cap on rows.
 */
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "textmodel/LineAttrList.h"
#include "textmodel/MemoryList.h"
#include "textmodel/StrBufList.h"

namespace qarvin {
namespace {

TEST(StrBufList, GapBufferMatchesAPlainString) {
  std::mt19937 rng(7);
  TStrBufList b;
  std::u16string ref;
  for (int step = 0; step < 3000; ++step) {
    int n = static_cast<int>(ref.size());
    int pos = std::uniform_int_distribution<int>(0, n)(rng);
    switch (std::uniform_int_distribution<int>(0, 3)(rng)) {
      case 0:
      // Insertion takes two of the four cases and adds 20 characters on average, more than a
      // deletion removes, so the text keeps growing over the run.
      case 1: {
        // Each run repeats one letter chosen by the step, so step 27 inserts only b. A run put in
        // the wrong place then differs from its neighbours.
        std::u16string s(std::uniform_int_distribution<int>(0, 40)(rng), u'a' + step % 26);
        b.Insert(pos, s);
        ref.insert(pos, s);
        break;
      }
      case 2: {
        int count = std::uniform_int_distribution<int>(0, 30)(rng);
        // The count goes in unclamped: at position 10 of 12 characters, a count of 30 must remove
        // just the last two.
        b.Delete(pos, count);
        ref.erase(pos, std::min(count, n - pos));
        break;
      }
      case 3: {
        int count = std::uniform_int_distribution<int>(0, n - pos)(rng);
        // The range may lie across the gap, yet the pointer must give all its characters in one
        // piece. It is read before the next edit, which may move the text.
        const char16_t* p = b.CharPtr(pos, count);
        ASSERT_EQ(std::u16string(p, count), ref.substr(pos, count)) << step;
        if (pos + count == n) {
          ASSERT_EQ(p[count], 0) << "the terminator follows the last character";
        }
        break;
      }
    }
    ASSERT_EQ(b.Length(), static_cast<int>(ref.size()));
    // The probe may equal the length, where Chars must give 0. Find reports a miss as its end
    // argument, here the length, not as npos.
    int probe = std::uniform_int_distribution<int>(0, b.Length())(rng);
    ASSERT_EQ(b.Chars(probe), probe < b.Length() ? ref[probe] : 0);
    ASSERT_EQ(b.Find(u'a', probe, b.Length()), [&] {
      auto f = ref.find(u'a', probe);
      return f == std::u16string::npos ? b.Length() : static_cast<int>(f);
    }());
  }
  EXPECT_EQ(b.Text(), ref);
  EXPECT_EQ(b.Copy(3, 0), u"");
  EXPECT_EQ(b.Chars(-1), 0);
}

TEST(StrBufList, CapacityGrowsAndNeverShrinks) {
  TStrBufList b;
  EXPECT_EQ(b.Capacity(), 2);
  // Three characters and the terminator need four places, more than the initial two.
  b.Append(u"abc");
  int grown = b.Capacity();
  EXPECT_GE(grown, 4);
  b.Delete(0, 3);
  EXPECT_EQ(b.Capacity(), grown);
  b.Clear();
  EXPECT_EQ(b.Capacity(), grown);
}

TEST(MemoryList, KeepsANullAfterTheLastItem) {
  TMemoryList l;
  int x[5];
  for (int i = 0; i < 5; ++i) l.Add(&x[i]);
  // The list is now x4 x0 x1 x2 x3 x4, with x4 in it twice. Deleting two items from index 1 leaves
  // x4 x2 x3 x4, and Pop then takes the second x4.
  l.Insert(0, &x[4]);
  EXPECT_EQ(l.Count(), 6);
  EXPECT_EQ(l.Items(0), &x[4]);
  EXPECT_EQ(l.IndexOf(&x[2]), 3);
  l.Delete(1, 2);
  EXPECT_EQ(l.Items(1), &x[2]);
  EXPECT_EQ(l.Items(l.Count()), nullptr);
  EXPECT_EQ(l.Pop(), &x[4]);
  EXPECT_EQ(l.Count(), 3);
  l.Clear();
  EXPECT_EQ(l.Last(), nullptr);
}

TEST(LineAttrList, LazyOffsetsMatchEagerOnes) {
  std::mt19937 rng(3);
  TLineAttrList list;
  std::vector<int> offsets, lengths;
  for (int step = 0; step < 4000; ++step) {
    int n = list.Count();
    switch (std::uniform_int_distribution<int>(0, 3)(rng)) {
      case 0: {
        int at = std::uniform_int_distribution<int>(0, n)(rng);
        int off = std::uniform_int_distribution<int>(0, 100000)(rng);
        TLineAttr r;
        // The step number serves as a unique tag, which shows whether a row's attributes moved
        // together with its offset.
        r.Length = step;
        list.Insert(at, r, off);
        offsets.insert(offsets.begin() + at, off);
        lengths.insert(lengths.begin() + at, step);
        break;
      }
      case 1: {
        if (n == 0) break;
        int at = std::uniform_int_distribution<int>(0, n - 1)(rng);
        int count = std::uniform_int_distribution<int>(1, 5)(rng);
        list.Delete(at, count);
        count = std::min(count, n - at);
        offsets.erase(offsets.begin() + at, offsets.begin() + at + count);
        lengths.erase(lengths.begin() + at, lengths.begin() + at + count);
        break;
      }
      case 2: {
        // The shift applies to the rows behind this one, so -1 moves all of them. The inner max
        // keeps the range valid when the list is empty.
        int after = std::uniform_int_distribution<int>(-1, std::max(0, n - 1))(rng);
        int delta = std::uniform_int_distribution<int>(-50, 50)(rng);
        list.ShiftOffsets(after, delta);
        for (int i = after + 1; i < n; ++i) offsets[i] += delta;
        break;
      }
      case 3: {
        if (n == 0) break;
        int at = std::uniform_int_distribution<int>(0, n - 1)(rng);
        int off = std::uniform_int_distribution<int>(0, 100000)(rng);
        list.SetOffset(at, off);
        offsets[at] = off;
        break;
      }
    }
    ASSERT_EQ(list.Count(), static_cast<int>(offsets.size()));
    // Up to 39 rows each one is compared; beyond that the stride grows, so 80 rows are read at
    // every third.
    for (int i = 0; i < list.Count(); i += 1 + list.Count() / 40) {
      ASSERT_EQ(list.Offset(i), offsets[i]) << "step " << step << " row " << i;
      ASSERT_EQ(list.Items(i)->Length, lengths[i]);
    }
  }
  if (list.Count() > 2) {
    EXPECT_EQ(list.IndexOf(list.Items(2)), 2);
  }
  TLineAttr outside;
  EXPECT_EQ(list.IndexOf(&outside), -1);
  // Until this call a stored offset may still lack a pending shift; afterwards the raw field must
  // equal the true offset.
  list.ApplyStep();
  for (int i = 0; i < list.Count(); ++i) ASSERT_EQ(list.Items(i)->StoredOffset, offsets[i]);
}

TEST(LineAttrList, RefusesToGrowPastItsCapInsteadOfLeavingNoRoom) {
  // Past the cap, growing used to stop at the cap and leave no gap, so the next insertion wrote
  // past the array. The cap lies above any row count a text within its own limit can make.
  static_assert(TLineAttrList::MaxRows >= TStrBufList::MaxLength + 1);
  TLineAttrList list(4);
  list.Add(TLineAttr{}, 0);
  // One row is already held, so room for MaxRows more would exceed the cap. The throw must leave
  // the list intact, which the next insertion confirms.
  EXPECT_THROW(list.EnsureRoom(TLineAttrList::MaxRows), std::length_error);
  EXPECT_EQ(list.Count(), 1);
  list.Add(TLineAttr{}, 5);
  EXPECT_EQ(list.Offset(1), 5);
}

}  // namespace
}  // namespace qarvin
