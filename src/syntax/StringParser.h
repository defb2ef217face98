#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "syntax/Foundation.h"
#include "syntax/ParseSource.h"

namespace qarvin {

class TOnigRegexp;

// The colour attributes of the row coloured last and the link block in force at each of its columns. One
// buffer for the whole process: painting, printing and export read it right after ColorRow, before the
// next row is coloured.
const TColumnAttr* ColumnAttrBuffer();
const uint8_t* ColumnBlockBuffer();

// Splits the rows of a text into coloured runs by a file type. Each row's end state is stored with the row,
// so a row can be coloured from the state of the row above it. Short-lived: one per pass.
class TStringParser {
 public:
  TStringParser(const TFoundation& Type, TParseSource& Strings);
  // The same over a source that the parser keeps for its lifetime.
  TStringParser(const TFoundation& Type, std::unique_ptr<TParseSource> Strings);
  ~TStringParser();
  TStringParser(const TStringParser&) = delete;
  TStringParser& operator=(const TStringParser&) = delete;

  // The state pass: parses FirstRow..LastRow, then the rows below until one ends in the state it had
  // before. Returns the last row parsed.
  int ParseRows(int FirstRow, int LastRow);
  // The colouring pass for one row: fills the column buffers with one attribute per character and refreshes
  // the row's stored state. Returns the row's last kind.
  uint16_t ColorRow(int Row);

  // Parsing on demand and in the background. A row marked parsed holds the state that its text gives from
  // the state stored in the row above; whenever a scan changes a row's state, the row below is marked
  // unparsed. So once no row is unparsed, every state is what a parse of the whole text gives, however the
  // work was split up.
  //
  // Marks the rows FirstRow..LastRow unparsed, and the row below them, whose row above has changed.
  void Unparse(int FirstRow, int LastRow);
  struct TReach {
    int Frontier;     // every row above it is parsed and agrees with the rows above it
    int LastChanged;  // the last row whose state the call changed, -1 for none
  };
  // Walks down from Frontier (every row above it must be parsed): an unparsed row is scanned, a parsed one
  // passed over. Stops below row Until, or after MaxRows rows were walked.
  TReach ParseOn(int Frontier, int Until, int MaxRows);

  // Called with the row number for each row of the state pass, in order.
  std::function<void(int Row)> OnParseProgress;

 private:
  struct TRules;
  struct TKeywordMatch {
    int Start, Length, Entry, TypeIndex;
  };

  // Returns whether the row's stored state changed.
  bool ScanRow(int Row, bool Color);
  bool StoreState(int Row, uint32_t State);
  void ApplyKeywords(int Row, int RowLen);
  const TRules& RulesOf(int Block) const;
  TOnigRegexp* LinkRegex(int Link, bool End, const std::u16string& Pattern, bool MatchCase);

  const TFoundation& FType;
  TParseSource& FStrings;
  std::unique_ptr<TParseSource> FOwnedStrings;
  std::vector<std::unique_ptr<TRules>> FRules;  // [0] the type itself, [n] link n
  std::vector<std::unique_ptr<TOnigRegexp>> FLinkRegex;  // start and end patterns, 2 per link
  std::vector<std::u16string> FLinkRegexText;
  std::vector<std::vector<std::unique_ptr<TOnigRegexp>>> FKeywordRegex;
  std::vector<TKeywordMatch> FKeywordMatches;
  std::u16string FEndPattern;
  int FEndKeyBlock = -1;
  // Held, not just compared by address: a freed array's address may come back with other groups.
  std::shared_ptr<const TOnigSubMatchArray> FEndKeyCaptures;
  int FLookahead = 0;
};

}  // namespace qarvin
