// The Unicode forms: UTF-8, UTF-7 (RFC 2152), UTF-16 and UTF-32 in both byte orders.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qarvin {

// Well-formed UTF-8 decodes exactly; every ill-formed byte becomes U+FFFD.
void DecodeUtf8(const unsigned char* data, std::size_t size, std::u16string& out);
std::u16string DecodeUtf8(std::string_view bytes);
// The one UTF-8 converter of the program (documents, settings, paths). Always well-formed UTF-8:
// a surrogate without its partner is written as U+FFFD (see HasLoneSurrogate).
std::string EncodeUtf8(std::u16string_view text);
// EncodeUtf8's bytes written to Out, which has room for Utf8Length(text) bytes (three bytes a code
// unit always suffice); returns how many were written. Lets a caller reuse one buffer. Lone (when
// given) is set when a lone surrogate was written as U+FFFD, and left alone otherwise.
std::size_t EncodeUtf8To(std::u16string_view text, char* out, bool* lone = nullptr);
std::size_t Utf8Length(std::u16string_view text);
// A high surrogate not followed by a low one, or a low one not after a high one: a code unit that
// UTF-8 cannot carry.
bool HasLoneSurrogate(std::u16string_view text);

// Decodes UTF-7. `valid` (optional) becomes false at the first ill-formed sequence (a byte outside
// 7-bit ASCII, a shift with no base64 in it, leftover bits that are not zero or make a whole unit);
// decoding goes on leniently.
std::u16string DecodeUtf7(const unsigned char* data, std::size_t size, bool* valid = nullptr);
std::string EncodeUtf7(std::u16string_view text);

// UTF-16 / UTF-32 bodies without their byte-order mark. `damaged` (optional) is set when the body
// could not be taken whole: an odd tail (U+FFFD stands for it), a U+0000 inside (a space stands for
// it), or in UTF-32 a value that is no code point (U+FFFD).
void DecodeUtf16(const unsigned char* data, std::size_t size, bool bigEndian, std::u16string& out,
                 bool* damaged = nullptr);
void DecodeUtf32(const unsigned char* data, std::size_t size, bool bigEndian, std::u16string& out,
                 bool* damaged = nullptr);
// With the byte-order mark when `mark` is set.
std::string EncodeUtf16(std::u16string_view text, bool bigEndian, bool mark);
std::string EncodeUtf32(std::u16string_view text, bool bigEndian, bool mark);

}  // namespace qarvin
