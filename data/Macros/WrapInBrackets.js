// 選択範囲を「」で囲みます。何も選択していなければ「」だけを入れ、キャレットをその内側に置きます。
var caret = Documents.NewActiveDocument().Caret;
var text = caret.SelText;
caret.SelText = "「" + text + "」";
if (text.length == 0) {
  caret.SelStart = caret.SelStart - 1;
}
