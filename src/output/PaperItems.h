#pragma once
// Papers: what a printer lists, and the built-in table for identifiers a printer does not describe.
#include <string>
#include <vector>

namespace qarvin {

struct TPaperItem {
  int Id = 0;               // the platform's paper identifier (9 = A4)
  std::u16string Name;
  double Width = 0, Height = 0;  // mm, portrait
};

// The printer's own paper list, in its order.
using TPaperItemList = std::vector<TPaperItem>;

// The paper identifier A4, used whenever no printer says otherwise.
constexpr int kPaperA4 = 9;

// The built-in entry for identifiers 1..68 ("DMPAPER_..." names), or nullptr.
const TPaperItem* BuiltInPaper(int Id);
// Looks the identifier up in the printer's list first, then in the built-in table; nullptr when neither
// knows it.
const TPaperItem* FindPaper(const TPaperItemList& Printer, int Id);

}  // namespace qarvin
