// CP932 <-> UTF-8 through iconv, one converter per direction and thread.
#include "platform/sys/Charset.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

namespace plat {
namespace {

// Owns one iconv descriptor, hence no copies: a second owner would close it again. The descriptor
// carries conversion state, so threads must not share one.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  std::string Run(std::string_view in, std::string_view replacement) {
    std::string out;
    // Without a converter for this pair the text passes through unchanged.
    if (cd_ == reinterpret_cast<iconv_t>(-1)) return std::string(in);
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in.data());
    size_t left = in.size();
    char buf[512];
    while (left > 0) {
      char* dst = buf;
      size_t room = sizeof buf;
      size_t r = iconv(cd_, &src, &left, &dst, &room);
      // Appended before the error test, since a failing call may already have converted some
      // bytes.
      out.append(buf, static_cast<size_t>(dst - buf));
      if (r == static_cast<size_t>(-1)) {
        // The buffer is full; src and left have moved on, so the next round continues there.
        if (errno == E2BIG) continue;
        // EILSEQ or EINVAL (truncated): skip one byte and mark it.
        out.append(replacement);
        // A rejected three-byte UTF-8 character gives three marks, as its continuation bytes then
        // fail one by one.
        ++src;
        --left;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
      }
    }
    return out;
  }

 private:
  iconv_t cd_;
};

}  // namespace

std::string Cp932ToUtf8(std::string_view cp932) {
  thread_local Converter conv("UTF-8", "CP932");
  return conv.Run(cp932, "\xEF\xBF\xBD");
}

std::string Utf8ToCp932(std::string_view utf8) {
  thread_local Converter conv("CP932", "UTF-8");
  return conv.Run(utf8, "?");
}

}  // namespace plat
