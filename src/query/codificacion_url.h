// Percent-encoding of the query protocol (UrlEncode, UrlDecode) and of HTML
// forms (UrlEncodeForm). Pure functions on byte strings, safe from any thread.
//
//   UrlDecode(UrlEncode("SELECT NOW();")) == "SELECT NOW();"
#pragma once

#include <string>
#include <string_view>

namespace varn {

// Percent-encodes every byte but A-Z a-z 0-9 . _ - (space too: "%20"),
// with upper-case hex digits. "SELECT NOW();" -> "SELECT%20NOW%28%29%3B".
std::string UrlEncode(std::string_view texto);

// Form encoding: A-Z a-z 0-9 . _ - copied, space -> "+", every other byte
// "%" + two upper-case hex digits. "d=1 2&x" -> "d%3D1+2%26x".
std::string UrlEncodeForm(std::string_view texto);

// Decodes "%hh" (either case; up to two characters are taken after "%");
// every other character, "+" included, is copied. "a%20b" -> "a b".
// Throws ErrorConversion when the characters after a "%" are not
// hexadecimal ("%zz", "50%"): the service encodes every "%" it sends as
// "%25", so such a value is damaged and no value at all can stand for it.
std::string UrlDecode(std::string_view texto);
// The same into destino (its old content replaced, its room reused).
void UrlDecodeEn(std::string_view texto, std::string& destino);

}  // namespace varn
