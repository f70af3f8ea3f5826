// UTF-8 codec: decoding ends only where the bytes stop being UTF-8 and gives scalar values
// that encode back to the same bytes; any wide text encodes to UTF-8 that decodes back.
#include "base/Utf8Codec.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char *>(data), size);
  size_t consumed = 0;
  std::wstring wide = utf8ToWide(bytes, &consumed);
  if (consumed > size || wideToUtf8(wide) != bytes.substr(0, consumed)) {
    std::abort();
  }
  for (wchar_t w : wide) {
    if (w <= 0 || w > 0x10FFFF || (w >= 0xD800 && w <= 0xDFFF)) {
      std::abort();
    }
  }
  if (consumed < size && data[consumed] != 0) {
    size_t again = 1;
    utf8ToWide(bytes.substr(consumed), &again);
    if (again != 0) {
      std::abort();
    }
  }
  // The same bytes taken as wide characters.
  std::wstring raw(size / sizeof(wchar_t), L'\0');
  std::memcpy(raw.data(), data, raw.size() * sizeof(wchar_t));
  size_t encoded = 0, decoded = 0;
  std::string utf8 = wideToUtf8(raw, &encoded);
  if (utf8ToWide(utf8, &decoded) != raw.substr(0, encoded) || decoded != utf8.size()) {
    std::abort();
  }
  return 0;
}
