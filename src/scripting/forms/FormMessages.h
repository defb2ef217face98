// Every text the script forms raise, in one place.
#pragma once

namespace qarvin::formmsg {

// An unknown class name: the name comes first.
inline constexpr char16_t kInvalidName[] = u" は無効なオブジェクト名です。";
// The run-time library's list-index error; %d stands for the index.
inline constexpr char16_t kListIndex[] = u"リストのインデックスが範囲を超えています (%d)";
inline constexpr char16_t kControlGone[] = u"このコントロールはすでに破棄されています。";
inline constexpr char16_t kBadParent[] = u"親にできるコントロールではありません。";
inline constexpr char16_t kObjectRequired[] = u"オブジェクトが必要です。";
inline constexpr char16_t kAlreadyShown[] = u"表示中のフォームはモーダルにできません。";
// File names come first.
inline constexpr char16_t kCannotOpen[] = u" を開けません。";
inline constexpr char16_t kCannotCreate[] = u" を作成できません。";

}  // namespace qarvin::formmsg
