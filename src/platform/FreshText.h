// Room for a large text that is about to be written in full (a file read, a document copied).
#pragma once

#include <cstddef>
#include <string>

namespace qarvin {

// An empty string with room for Units code units. A large one asks the system for huge pages before
// its memory is first touched: on 100 MB the page faults of ordinary pages cost more than the copy
// or the read that fills it. The request is a hint; without huge pages the string is the same.
std::u16string ReserveFreshText(size_t Units);

// The same hint for Bytes of memory at Data that nothing has touched yet (a large QString just sized).
void AdviseFreshMemory(void* Data, size_t Bytes);

}  // namespace qarvin
