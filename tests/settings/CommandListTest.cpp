/*
 * Guards the built-in command table against accidental edits by checking its totals, its lookup by
 * name and its hints. HintFromCaption derives a hint from a caption, and the table may depart from
 * it for a fixed number of commands, so adding or changing a command usually means updating the
 * counts here.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "settings/CommandList.h"

namespace qarvin {
namespace {

TEST(CommandList, HoldsEveryCommandOnceInItsCategory) {
  std::set<std::string_view> names;
  std::map<std::u16string_view, int> perCategory;
  for (const auto& c : CommandList()) {
    EXPECT_TRUE(names.insert(c.Name).second) << c.Name;
    EXPECT_EQ(c.Name.substr(0, 3), "Act") << c.Name;
    EXPECT_FALSE(c.Caption.empty()) << c.Name;
    ++perCategory[c.Category];
  }
  // The category counts below add up to this total, so a new command changes both.
  EXPECT_EQ(names.size(), 221u);
  const std::map<std::u16string_view, int> expected = {
      {u"ファイル", 20}, {u"編集", 45}, {u"検索", 23},     {u"表示", 40},   {u"マクロ", 14},   {u"ツール", 20},
      {u"ウィンドウ", 15}, {u"プロジェクト", 27}, {u"ヘルプ", 4}, {u"その他", 11}, {u"その他２", 2}};
  EXPECT_EQ(perCategory, expected);
}

TEST(CommandList, FindsByExactComponentName) {
  ASSERT_NE(FindCommand("ActFileSave"), nullptr);
  EXPECT_EQ(FindCommand("ActFileSave")->Caption, u"上書き保存(&S)");
  EXPECT_EQ(FindCommand("ActAddkeyword2")->Category, u"その他２");
  EXPECT_EQ(FindCommand("ActPython")->Tag, 4);
  EXPECT_EQ(FindCommand("FileSave"), nullptr);
  EXPECT_EQ(FindCommand("ActFileSav"), nullptr);
  EXPECT_EQ(FindCommand("actfilesave"), nullptr);
  EXPECT_EQ(FindCommand(""), nullptr);
}

TEST(CommandList, HintsFollowTheCaptionRuleExceptTheListedOnes) {
  const std::map<std::string_view, std::u16string_view> exceptions = {
      {"ActOfficeXP", u"OfficeXP風テーマ"}, {"ActRepeatMacro", u"マクロの繰り返し先製"},
      {"ActFileOpenP", u"Qarvin で開く"}, {"ActTabBarSet", u"タブバーのその他の設定"}};
  int differing = 0;
  for (const auto& c : CommandList()) {
    // Commands in the exceptions map count here too; the map spells out four of the 38 differing
    // hints.
    if (c.Hint != HintFromCaption(c.Caption)) ++differing;
    if (auto it = exceptions.find(c.Name); it != exceptions.end()) {
      EXPECT_EQ(c.Hint, it->second);
    }
  }
  EXPECT_EQ(differing, 38);  // the hints the command table lists as exceptions
  // The rule cuts the access key in half-width parentheses together with the dots after it, but
  // keeps square brackets and full-width parentheses, which belong to the name.
  EXPECT_EQ(HintFromCaption(u"IEで印刷(&J)..."), u"IEで印刷");
  EXPECT_EQ(HintFromCaption(u"戻る [ウェブプレビュー](&B)"), u"戻る [ウェブプレビュー]");
  EXPECT_EQ(HintFromCaption(u"最大幅（2500）で折り返し(&M)"), u"最大幅（2500）で折り返し");
}

}  // namespace
}  // namespace qarvin
