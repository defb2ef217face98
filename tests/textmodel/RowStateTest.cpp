/*
 * Checks that the pool gives each distinct row state one index, compares states by content, and
 * falls back to the default state at index 0.
 */
#include "textmodel/RowState.h"

#include <gtest/gtest.h>

namespace qarvin {
namespace {

TEST(RowStatePool, DefaultStateIsIndexZeroAndEqualStatesShareAnIndex) {
  TRowStatePool pool;
  EXPECT_EQ(pool.Intern(TRowState{}), 0u);
  TRowState comment;
  comment.CarryKind = 11;
  uint32_t a = pool.Intern(comment);
  EXPECT_NE(a, 0u);
  EXPECT_EQ(pool.Intern(comment), a);
  EXPECT_EQ(pool.Get(a).CarryKind, 11);
  // The default and the comment state; interning the latter twice added nothing.
  EXPECT_EQ(pool.Count(), 2u);
}

TEST(RowStatePool, CapturesCompareByContent) {
  TRowStatePool pool;
  TRowState s1, s2;
  auto c1 = std::make_shared<TOnigSubMatchArray>();
  (*c1)[1] = u"EOT";
  // A separate array with equal content, so a shared index shows that the captures themselves are
  // compared and not their pointers.
  auto c2 = std::make_shared<TOnigSubMatchArray>(*c1);
  s1.Captures = c1;
  s2.Captures = c2;
  EXPECT_EQ(pool.Intern(s1), pool.Intern(s2));
  (*c2)[1] = u"END";
  TRowState s3;
  s3.Captures = std::make_shared<TOnigSubMatchArray>(*c2);
  EXPECT_NE(pool.Intern(s1), pool.Intern(s3));
}

TEST(RowStatePool, ClearKeepsOnlyTheDefault) {
  TRowStatePool pool;
  TRowState s;
  s.InTag = 1;
  pool.Intern(s);
  pool.Clear();
  EXPECT_EQ(pool.Count(), 1u);
  EXPECT_EQ(pool.Get(5).InTag, 0);  // an index out of range reads as the default state
}

}  // namespace
}  // namespace qarvin
