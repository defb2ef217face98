// Start-up cost of the settings file and the file types, and the choice of a type for a file.
#include <benchmark/benchmark.h>

#include <string>

#include "settings/FoundList.h"
#include "settings/ProfileFile.h"
#include "settings/Settings.h"

namespace qarvin {
namespace {

// A settings file as a long-used installation has it: full histories and caret memory for Marks
// files.
std::string BigSettings(int marks) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Qarvin><Common><FileHistories>";
  for (int i = 0; i < 20; ++i) xml += "<File>/home/user/project/src/file" + std::to_string(i) + ".cpp</File>";
  xml += "</FileHistories><Bar><File><FileNew/><FileOpen/><FileSave/></File></Bar></Common><Keys>";
  xml += "<FileOpen Key=\"16463\"/><FileSave Key=\"16467\"/><Find Key=\"16454\"/></Keys><Marks>";
  // Entry i gets its own path and a SelStart of i * 7, so entry 100 is note100.txt with 700. The
  // paths never repeat, and the highest number comes last in the file.
  for (int i = 0; i < marks; ++i)
    xml += "<Item Path=\"/home/user/docs/note" + std::to_string(i) + ".txt\" SelStart=\"" + std::to_string(i * 7) +
           "\" Date=\"46000.5\" Marks=\"1,5,9\"/>";
  xml += "</Marks></Qarvin>\n";
  return xml;
}

// Times parsing and reading the startup values together. Both objects are created inside the loop,
// so each iteration starts from an empty document, while the XML text is built once outside the
// clock.
void BM_LoadSettings(benchmark::State& state) {
  const std::string xml = BigSettings(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    TSettingsDocument doc;
    doc.LoadFromBytes(xml);
    TStartupSettings startup;
    TSettings::ReadStartup(doc, startup);
    benchmark::DoNotOptimize(startup.Keys.size());
  }
  // Throughput is measured in bytes of XML input: iterations times the size of the text.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(xml.size()));
}
BENCHMARK(BM_LoadSettings)->Arg(100)->Arg(10000);

// The document is loaded once before the loop, so only turning it back into bytes is timed.
void BM_SaveSettings(benchmark::State& state) {
  TSettingsDocument doc;
  doc.LoadFromBytes(BigSettings(static_cast<int>(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(doc.SaveToBytes().size());
}
BENCHMARK(BM_SaveSettings)->Arg(10000);

void BM_FileMemoryLookup(benchmark::State& state) {
  TSettingsDocument doc;
  doc.LoadFromBytes(BigSettings(static_cast<int>(state.range(0))));
  // With an argument of 10000 the entries run from note0 to note9999, so this path is the last
  // one. A smaller argument would turn the benchmark into a lookup of a path that is not there.
  const std::u16string last = u"/home/user/docs/note" + std::u16string(u"9999") + u".txt";
  for (auto _ : state) benchmark::DoNotOptimize(TSettings::ReadFileMemory(doc, last).has_value());
}
BENCHMARK(BM_FileMemoryLookup)->Arg(10000);

std::unique_ptr<TFoundation> TypeWithKeywords(int words, const std::u16string& masks) {
  auto t = std::make_unique<TFoundation>();
  t->Options.Extensions = masks;
  // A count of 3 adds keyword0, keyword1 and keyword2; a count of 0 leaves the list empty, for
  // callers that need just the masks.
  for (int i = 0; i < words; ++i) {
    std::u16string w = u"keyword";
    for (char c : std::to_string(i)) w.push_back(static_cast<char16_t>(c));
    t->ReserveList.Add(TReserveRec{w});
  }
  return t;
}

void BM_ReadProfile(benchmark::State& state) {
  const std::string bytes = WriteProfile(*TypeWithKeywords(static_cast<int>(state.range(0)), u"*.c"));
  for (auto _ : state) {
    // A new object for each read keeps the keywords of one iteration from being present in the
    // next.
    TFoundation t;
    benchmark::DoNotOptimize(ReadProfile(bytes, t));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ReadProfile)->Arg(300)->Arg(20000);

void BM_WriteProfile(benchmark::State& state) {
  auto t = TypeWithKeywords(static_cast<int>(state.range(0)), u"*.c");
  for (auto _ : state) benchmark::DoNotOptimize(WriteProfile(*t).size());
}
BENCHMARK(BM_WriteProfile)->Arg(20000);

void BM_ProfileIndexForFile(benchmark::State& state) {
  TFoundList list;
  const char16_t* masks[] = {u"*.txt;*.log", u"*.c;*.h;*.cpp;*.cc;*.cxx;*.hpp;*.hh;*.hxx", u"*.cs", u"*.java",
                             u"*.js;*.ts;*.jsx;*.tsx;*.json", u"*.py;*.pyw", u"*.rb;Rakefile", u"*.pl;*.pm",
                             u"*.php", u"*.sh;*.bash", u"*.sql", u"*.html;*.htm", u"*.css", u"*.xml;*.svg",
                             u"*.md", u"*.ini;*.cfg;*.conf", u"Makefile;*.mk", u"*.grep"};
  // The types carry no keywords, because the choice of a type is made here from a file name alone.
  for (const char16_t* m : masks) list.AddProfile(TypeWithKeywords(0, m));
  // The names mix hits and misses: main.cpp, nginx.conf and Makefile fit a mask in the list,
  // README and archive.tar.gz fit none.
  const std::u16string names[] = {u"/src/main.cpp", u"/etc/nginx/nginx.conf", u"README", u"/x/Makefile",
                                  u"/data/archive.tar.gz"};
  size_t i = 0;
  // The reported time is an average over the five names taken in turn. The divisor must equal the
  // number of names, or the index leaves the array or skips entries.
  for (auto _ : state) benchmark::DoNotOptimize(list.ProfileIndexForFile(names[i++ % 5]));
}
BENCHMARK(BM_ProfileIndexForFile);

}  // namespace
}  // namespace qarvin

BENCHMARK_MAIN();
