// Encoding detection of a byte block. `limit` > 0 restricts the byte statistics to the first
// `limit` bytes.
#pragma once

#include <cstddef>

namespace qarvin {

int DetectCodePage(const unsigned char* data, std::size_t size, std::size_t limit = 0);

// The single tests, in the order DetectCodePage runs them. Each returns 0 when it has no answer.
int TestByteOrderMark(const unsigned char* data, std::size_t size);
bool IsUtf8Text(const unsigned char* data, std::size_t size, std::size_t range);
// Whether data[0, size) is well-formed UTF-8 (shortest forms, no surrogates, nothing above U+10FFFF, no
// sequence cut at the end), by a vector scan of Width bytes (16 or 32; 0: the widest the processor
// has). False also when that width is not available. AnyHigh: some byte is 0x80 or above.
bool WellFormedUtf8(const unsigned char* data, std::size_t size, bool& AnyHigh, int Width = 0);
bool HasNulByte(const unsigned char* data, std::size_t range);
bool IsUtf7Text(const unsigned char* data, std::size_t size);
// 50220, 51932, 932 or -1.
int GuessJapaneseCodePage(const unsigned char* data, std::size_t range);

}  // namespace qarvin
