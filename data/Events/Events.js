// 起動のたびに一度だけ実行されるイベントスクリプトです。
// App.SetAppEvent と App.SetDocumentEvent に渡したオブジェクトのメソッドが、イベントごとに呼ばれます。
// 書かなかったイベントは何もしません。

var appEvents = {
  // 起動が終わったときに呼ばれます。
  onCreate: function (type, tab) {
  }
};

var documentEvents = {
  // ファイルを開いた直後に呼ばれます。type はファイルタイプの番号、path は開いたファイルです。
  onLoad: function (type, path, codePage, retCode, readOnly, hidden) {
  }
};

App.SetAppEvent(appEvents);
App.SetDocumentEvent(documentEvents);
