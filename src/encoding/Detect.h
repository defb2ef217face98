// Encoding detection of a byte block. `limit` > 0 restricts the byte statistics to the first
// `limit` bytes.
#pragma once

#include <cstddef>

namespace qarvin {

int DetectCodePage(const unsigned char* data, std::size_t size, std::size_t limit = 0);

// The single tests, in the order DetectCodePage runs them. Each returns 0 when it has no answer.
int TestByteOrderMark(const unsigned char* data, std::size_t size);
bool IsUtf8Text(const unsigned char* data, std::size_t size, std::size_t range);
bool HasNulByte(const unsigned char* data, std::size_t range);
bool IsUtf7Text(const unsigned char* data, std::size_t size);
// 50220, 51932, 932 or -1.
int GuessJapaneseCodePage(const unsigned char* data, std::size_t range);

}  // namespace qarvin
