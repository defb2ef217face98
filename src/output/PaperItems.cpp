/*
 * Turns a paper identifier into a name and a size in millimetres, asking the printer's own list
 * first and a built-in table second. The constant rows are converted into TPaperItem objects once,
 * on the first built-in lookup that is in range, and those objects stay in place until the program
 * ends. Lookups hand out pointers and copy nothing, so a result taken from the printer's list is
 * good only while that list is alive and unchanged.
 */
#include "output/PaperItems.h"

#include <array>

namespace qarvin {

namespace {

struct TRow {
  const char* Name;
  double Width, Height;
};

// Indexed by identifier - 1. The sizes are the platform's own, rounded to whole millimetres.
constexpr std::array<TRow, 68> kPapers = {{
    {"DMPAPER_LETTER", 216, 279},          {"DMPAPER_LETTERSMALL", 216, 279},
    {"DMPAPER_TABLOID", 279, 432},         {"DMPAPER_LEDGER", 432, 279},
    {"DMPAPER_LEGAL", 216, 356},           {"DMPAPER_STATEMENT", 140, 216},
    {"DMPAPER_EXECUTIVE", 184, 267},       {"DMPAPER_A3", 297, 420},
    {"DMPAPER_A4", 210, 297},              {"DMPAPER_A4SMALL", 210, 297},
    {"DMPAPER_A5", 148, 210},              {"DMPAPER_B4", 250, 354},
    {"DMPAPER_B5", 182, 257},              {"DMPAPER_FOLIO", 216, 330},
    {"DMPAPER_QUARTO", 215, 275},          {"DMPAPER_10X14", 254, 356},
    {"DMPAPER_11X17", 279, 432},           {"DMPAPER_NOTE", 216, 279},
    {"DMPAPER_ENV_9", 98, 225},            {"DMPAPER_ENV_10", 105, 241},
    {"DMPAPER_ENV_11", 114, 263},          {"DMPAPER_ENV_12", 121, 279},
    {"DMPAPER_ENV_14", 127, 292},          {"DMPAPER_CSHEET", 432, 559},
    {"DMPAPER_DSHEET", 559, 864},          {"DMPAPER_ESHEET", 864, 1118},
    {"DMPAPER_ENV_DL", 110, 220},          {"DMPAPER_ENV_C5", 162, 229},
    {"DMPAPER_ENV_C3", 324, 458},          {"DMPAPER_ENV_C4", 229, 324},
    {"DMPAPER_ENV_C6", 114, 162},          {"DMPAPER_ENV_C65", 114, 229},
    {"DMPAPER_ENV_B4", 250, 353},          {"DMPAPER_ENV_B5", 176, 250},
    {"DMPAPER_ENV_B6", 176, 125},          {"DMPAPER_ENV_ITALY", 110, 230},
    {"DMPAPER_ENV_MONARCH", 98, 191},      {"DMPAPER_ENV_PERSONAL", 92, 165},
    {"DMPAPER_FANFOLD_US", 378, 279},      {"DMPAPER_FANFOLD_STD_GERMAN", 216, 305},
    {"DMPAPER_FANFOLD_LGL_GERMAN", 216, 330}, {"DMPAPER_ISO_B4", 250, 353},
    {"DMPAPER_JAPANESE_POSTCARD", 100, 148}, {"DMPAPER_9X11", 229, 279},
    {"DMPAPER_10X11", 254, 279},           {"DMPAPER_15X11", 381, 279},
    {"DMPAPER_ENV_INVITE", 220, 220},      {"DMPAPER_RESERVED_48", 210, 297},
    {"DMPAPER_RESERVED_49", 210, 297},     {"DMPAPER_LETTER_EXTRA", 241, 305},
    {"DMPAPER_LEGAL_EXTRA", 241, 381},     {"DMPAPER_TABLOID_EXTRA", 297, 457},
    {"DMPAPER_A4_EXTRA", 236, 322},        {"DMPAPER_LETTER_TRANSVERSE", 216, 279},
    {"DMPAPER_A4_TRANSVERSE", 210, 297},   {"DMPAPER_LETTER_EXTRA_TRANSVERSE", 241, 305},
    {"DMPAPER_A_PLUS", 227, 356},          {"DMPAPER_B_PLUS", 305, 487},
    {"DMPAPER_LETTER_PLUS", 216, 322},     {"DMPAPER_A4_PLUS", 210, 330},
    {"DMPAPER_A5_TRANSVERSE", 148, 210},   {"DMPAPER_B5_TRANSVERSE", 182, 257},
    {"DMPAPER_A3_EXTRA", 322, 445},        {"DMPAPER_A5_EXTRA", 174, 235},
    {"DMPAPER_B5_EXTRA", 201, 276},        {"DMPAPER_A2", 420, 594},
    {"DMPAPER_A3_TRANSVERSE", 297, 420},   {"DMPAPER_A3_EXTRA_TRANSVERSE", 322, 445},
}};

// The static is initialised by running the lambda once, even if several threads arrive together.
// Its size must stay equal to that of kPapers, whose length bounds the loop that writes into it.
const std::array<TPaperItem, 68>& Table() {
  static const std::array<TPaperItem, 68> table = [] {
    std::array<TPaperItem, 68> t;
    for (size_t i = 0; i < kPapers.size(); ++i) {
      // The position alone gives the identifier: row 8, DMPAPER_A4, becomes 9. A row inserted or
      // dropped in the middle would renumber all those after it.
      t[i].Id = static_cast<int>(i) + 1;
      // Widening char by char is correct only for ASCII names. Fewer than 68 rows would still
      // compile, but leave a null Name to be dereferenced here.
      for (const char* p = kPapers[i].Name; *p; ++p) t[i].Name.push_back(static_cast<char16_t>(*p));
      t[i].Width = kPapers[i].Width;
      t[i].Height = kPapers[i].Height;
    }
    return t;
  }();
  return table;
}

}  // namespace

const TPaperItem* BuiltInPaper(int Id) {
  // Checked before the cast, since 0 would otherwise wrap to a huge index; 68 is the last
  // identifier accepted.
  if (Id < 1 || Id > static_cast<int>(kPapers.size())) return nullptr;
  return &Table()[static_cast<size_t>(Id - 1)];
}

const TPaperItem* FindPaper(const TPaperItemList& Printer, int Id) {
  // The first match wins, so a printer's own entry 9 hides the built-in A4.
  for (const TPaperItem& p : Printer)
    if (p.Id == Id) return &p;
  return BuiltInPaper(Id);
}

}  // namespace qarvin
