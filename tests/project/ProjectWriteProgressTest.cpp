// What a project save reports while it writes: the parts done out of 2 x nodes + 3, rising, ending at
// the total, and the same bytes as without a listener.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "project/ProjectFile.h"
#include "project/ProjectOps.h"

namespace qarvin {
namespace {

TEST(ProjectWriteProgress, CountsPartsUpToTwiceTheNodesAndThree) {
  for (int files : {1, 300, 5000}) {
    SCOPED_TRACE(files);
    TProjectTree tree;
    tree.New(u"P");
    TProjectNode* group = tree.Append(tree.ProjectRoot(), MakeGroupItem(u"g", u"", 2));
    for (int i = 0; i < files; ++i) tree.Append(i % 2 ? group : tree.ProjectRoot(), MakeFileItem(u"/f" + std::u16string(1, u'a' + i % 26)));
    std::vector<std::size_t> seen;
    std::size_t total = 0;
    const TProjectWriteResult r = WriteProjectData(tree, [&](std::size_t done, std::size_t all) {
      seen.push_back(done);
      total = all;
    });
    ASSERT_TRUE(r);
    EXPECT_EQ(total, 2 * tree.Count() + 3);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), total);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    // A few hundred nodes per report, not one call per node.
    EXPECT_LE(seen.size(), tree.Count() / 200 + 3);
    EXPECT_EQ(r.Bytes, WriteProjectData(tree).Bytes);
  }
}

TEST(ProjectWriteProgress, AFailedWriteStopsShortOfTheTotal) {
  TProjectTree tree;
  tree.New(u"P");
  tree.Append(tree.ProjectRoot(), MakeFileItem(u"/ok"));
  tree.Append(tree.ProjectRoot(), MakeFileItem(std::u16string(40000, u'x')));  // past the 16-bit count
  std::size_t last = 0, total = 0;
  const TProjectWriteResult r = WriteProjectData(tree, [&](std::size_t done, std::size_t all) { last = done, total = all; });
  EXPECT_EQ(r.Error, TProjectWriteError::StringTooLong);
  EXPECT_LT(last, total);
}

}  // namespace
}  // namespace qarvin
