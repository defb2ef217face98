// Line ends of UTF-16 text, shared by the file loader and the text model.
#pragma once

#include <cstddef>
#include <string>

namespace qarvin {

// The first CR in [From, To) of S, or To.
std::size_t FindCr(const char16_t* S, std::size_t From, std::size_t To);
// Rewrites every line end (CR LF, CR alone) as LF in place: the text only shrinks, and the runs
// between CRs move as blocks.
void ConvertToLfInPlace(std::u16string& Text);

}  // namespace qarvin
