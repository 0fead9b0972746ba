/*
 * Converts between bytes and hex text, so tests can write and compare binary data in readable
 * form.
 */
#pragma once

#include <string>
#include <string_view>

namespace quorvel::test {

// "0A 00 12 00" -> the bytes; spaces are ignored.
inline std::string bytesFromHex(std::string_view hex) {
  std::string out;
  // Holds the first digit of a pair, or -1 when none is pending; "0A" stores 0, then emits 0 * 16
  // + 10.
  int high = -1;
  for (char c : hex) {
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else continue;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<char>(high * 16 + v));
      high = -1;
    }
  }
  return out;
}

inline std::string hexFromBytes(std::string_view bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  // Unsigned, so that bytes from 0x80 up give a table index of 8 to 15 rather than a negative one.
  for (unsigned char c : bytes) {
    if (!out.empty()) out.push_back(' ');
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

}  // namespace quorvel::test
