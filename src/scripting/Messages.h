// Every text the script host shows or raises, in one place.
#pragma once

namespace qarvin::scriptmsg {

// A script error reported to the user (the body is built around these pieces).
inline constexpr char16_t kErrorIntro[] = u"スクリプトでエラーが発生しました。\r\n\r\nエラー行 = ";
inline constexpr char16_t kErrorCode[] = u"\r\nコード = ";
inline constexpr char16_t kErrorMessage[] = u"\r\nメッセージ = ";
inline constexpr char16_t kErrorJumpQuestion[] = u"\r\n\r\nエラー発生行へジャンプしますか？";
inline constexpr char16_t kErrorHeading[] = u"スクリプトエラーです。";
inline constexpr char16_t kErrorCaption[] = u"スクリプトエラー";
inline constexpr char16_t kJumpFailed[] = u"ジャンプに失敗しました。";
inline constexpr char16_t kJumpFailedHeading[] = u"ジャンプできません。";
inline constexpr char16_t kWarningCaption[] = u"警告";
// A macro whose file is missing: the path comes first.
inline constexpr char16_t kMissingFile[] = u"\r\n\r\nこのファイルが見つからないためスクリプトを実行できません。";
inline constexpr char16_t kMissingFileHeading[] = u"ファイルが見つかりません。";
// A language without an engine: the language name comes first.
inline constexpr char16_t kNoEngine[] = u" スクリプトエンジンを作成できません。";
// The watchdog stopped a script that held the window.
inline constexpr char16_t kStopped[] = u"スクリプトが応答しないため実行を中止しました。";
inline constexpr char16_t kStoppedHeading[] = u"スクリプトを中止しました。";

// Late-bound call failures as the script sees them.
inline constexpr char16_t kMemberNotFound[] = u"オブジェクトでサポートされていないプロパティまたはメソッドです。";
inline constexpr char16_t kBadParamCount[] = u"引数の数が一致していません。";
inline constexpr char16_t kTypeMismatch[] = u"型が一致しません。";
inline constexpr char16_t kOverflow[] = u"オーバーフローしました。";
inline constexpr char16_t kNotImplemented[] = u"実装されていません。";

// Members of the application and document objects.
inline constexpr char16_t kImportNotFound[] = u"\"ImportFile\" ファイルが見つかりません。";
inline constexpr char16_t kImportFailed[] = u"\"ImportFile\" に失敗しました。";
inline constexpr char16_t kNewObjectPrefix[] = u"\"NewObject\" \"";
inline constexpr char16_t kNewObjectSuffix[] = u"\" は未定義のオブジェクトです。オブジェクト名は大/小文字を区別します。";
// The objects a script creates. The string list has two index messages on purpose: Remove words its
// range failure differently, and scripts written against it compare the texts.
inline constexpr char16_t kListIndexRange[] = u"\"StringList\" インデックスの範囲を超えました。";
inline constexpr char16_t kListRemoveIndexRange[] = u"\"StringList\" インデックスが範囲を超えました。";
inline constexpr char16_t kListInsertSorted[] = u"\"StringList\" Sorted プロパティが有効時に Insert メソッドは使えません。";
inline constexpr char16_t kListAssignSorted[] = u"\"StringList\" Sorted プロパティが有効時に Strings プロパティへの代入はできません。";
inline constexpr char16_t kListDuplicate[] = u"\"StringList\" 重複文字列を追加しようとしました。";
inline constexpr char16_t kBufferIndexRange[] = u"\"StringBuffer\" インデックスの範囲を超えました。";
inline constexpr char16_t kActionUnknown[] = u"\" このアクション名は未定義です。";
inline constexpr char16_t kDocumentInvalid[] = u"\"Document\" オブジェクトが無効です。";
inline constexpr char16_t kIndexRange[] = u"インデックスの範囲を超えました。";
inline constexpr char16_t kDocIndexRange[] = u"Document オブジェクト ： インデックスの範囲を超えました。";
inline constexpr char16_t kFileNotFoundSuffix[] = u"\r\n\r\nこのファイルが見つかりません。";
inline constexpr char16_t kCreateDocumentFailed[] = u"ドキュメントの作成に失敗しました。";
inline constexpr char16_t kCodePageUnsupported[] = u" このコードページには対応していません。";
inline constexpr char16_t kBadRetCode[] = u"不正な改行コードを設定しようとしました。";
inline constexpr char16_t kTypeChangeSplit[] = u"画面分割時にファイルタイプの変更はできません。";
inline constexpr char16_t kTypeIndexRange[] = u"ファイルタイプのインデックスが範囲を超えました。";
inline constexpr char16_t kModifiedTrue[] = u"Modified プロパティに True を代入することはできません。";
inline constexpr char16_t kMarksIndex[] = u"\"Marks\" オブジェクト ： マークがないかインデックスの範囲を超えました。";

}  // namespace qarvin::scriptmsg
