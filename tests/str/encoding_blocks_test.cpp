// The codec's block steps (sixteen bytes at a time with SSE2), each variant on its
// own: the UTF-8 data blocks both with the plain SSE2 placement and with the SSSE3
// shuffles (when the machine has them), whichever one the conversions pick here.
// Reference: the per-character steps of the codec. A walk that takes blocks where
// they go and one character by the per-character step where they stop must give what
// the per-character steps alone give, under both policies (which differ on every
// ill-formed sequence, so a block that takes one shows). Anomalies go at every offset
// of texts longer than several blocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../../libraries/zelkutil/unicode/codec.h"

namespace {

namespace uc = zelk::unicode;
using uc::Byte;

#if ZELK_UNICODE_SSE2

// The output of `src` converted by the per-character steps of Policy, up to the end,
// a zero code point or a character with no form in the target.
template <class Policy, int Unit, bool BigEndian>
std::string perCharacter(const std::string& src) {
  std::string out;
  const auto* p = reinterpret_cast<const Byte*>(src.data());
  for (size_t i = 0; i < src.size();) {
    char32_t cp;
    const int32_t used = uc::decodeUtf8<Policy>(p + i, int32_t(src.size() - i), cp);
    if (used == 0 || cp == 0) break;
    Byte units[4];
    const int32_t put = Unit == 4 ? (uc::store32(units, cp), 4) : uc::encodeUtf16<Policy, BigEndian>(cp, units, 4);
    if (put == 0) break;
    out.append(reinterpret_cast<const char*>(units), size_t(put));
    i += size_t(used);
  }
  return out;
}

// The same walk with the blocks taken wherever they go: also checks that the blocks
// leave the bytes after their output as they were.
template <class Policy, int Unit, bool BigEndian, bool Shuffle>
std::string withBlocks(const std::string& src, int64_t* taken) {
  std::string out(4 * src.size() + 32, '\x5A');
  auto* dst = reinterpret_cast<Byte*>(out.data());
  const auto* p = reinterpret_cast<const Byte*>(src.data());
  const int32_t len = int32_t(src.size()), size = int32_t(out.size());
  int32_t i = 0, o = 0;
  while (i < len) {
    const int32_t next = uc::utf8Blocks<Unit, BigEndian, Shuffle>(p, len, i, dst, size, o);
    EXPECT_EQ(out.substr(size_t(o)), std::string(out.size() - size_t(o), '\x5A')) << "wrote past its output";
    if (next != i) {
      *taken += next - i;
      i = next;
      continue;
    }
    char32_t cp;
    const int32_t used = uc::decodeUtf8<Policy>(p + i, len - i, cp);
    if (used == 0 || cp == 0) break;
    const int32_t put = Unit == 4 ? (uc::store32(dst + o, cp), 4) : uc::encodeUtf16<Policy, BigEndian>(cp, dst + o, 4);
    if (put == 0) break;
    o += put;
    i += used;
  }
  out.resize(size_t(o));
  return out;
}

template <int Unit, bool BigEndian, bool Shuffle>
void expectUtf8BlocksAgree(const std::string& text, const char* what, int64_t* taken) {
  SCOPED_TRACE(testing::Message() << what << ", " << text.size() << " bytes, unit " << Unit << ", big endian "
                                  << BigEndian << ", shuffle " << Shuffle);
  ASSERT_EQ((withBlocks<uc::Lenient, Unit, BigEndian, Shuffle>(text, taken)),
            (perCharacter<uc::Lenient, Unit, BigEndian>(text)));
  ASSERT_EQ((withBlocks<uc::Windows, Unit, BigEndian, Shuffle>(text, taken)),
            (perCharacter<uc::Windows, Unit, BigEndian>(text)));
}

// ASCII, two-, three- and four-byte runs longer than a block, words of each width,
// and the characters at the edges of the narrower second-byte ranges.
const std::string kText =
    "The quick brown fox jumps over the lazy dog. "
    "\xD0\x96\xD0\xAF\xD0\x96\xD0\xAF\xD0\x96\xD0\xAF\xD0\x96\xD0\xAF\xD0\x96\xD0\xAF\xD0\x96\xD0\xAF\xD0\x96\xD0\xAF"
    "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97\xE7\xAC\xA6\xE6\xB5\x8B\xE8\xAF\x95\xE4\xB8\x80\xE4\xBA\x8C\xE4\xB8\x89"
    "\xF0\x9F\x98\x80\xF0\x9F\x98\x81\xF0\x9F\x98\x82\xF0\x9F\xA4\xA3\xF0\x9F\x98\x83\xF0\x9F\x98\x84"
    " \xD0\xA1\xD1\x8A\xD0\xB5 a\xC3\xA9z \xE4\xB8\xAD\xE6\x96\x87 \xE5\xAD\x97 \xF0\x9F\x98\x80 \xF0\x9F\x98\x81" "b"
    "\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF\xC2\x80\xDF\xBF end.";

TEST(EncodingBlocks, Utf8DataBlocksMatchThePerCharacterSteps) {
  const struct {
    const char* what;
    std::string bytes;
  } anomalies[] = {
      {"nothing", ""},
      {"zero byte", std::string(1, '\0')},
      {"stray continuation byte", "\x80"},
      {"lead without its continuation", "\xC3" "A"},
      {"cut three-byte sequence", "\xE4\xB8"},
      {"surrogate", "\xED\xA0\x80"},
      {"overlong two-byte form", "\xC1\xBF"},
      {"overlong three-byte form", "\xE0\x9F\xBF"},
      {"overlong four-byte form", "\xF0\x8F\xBF\xBF"},
      {"above U+10FFFF", "\xF4\x90\x80\x80"},
      {"lead F5", "\xF5\x80\x80\x80"},
      {"byte FF", "\xFF"},
  };
  int64_t taken = 0;
  const bool shuffle = uc::hasSsse3();
  for (const auto& a : anomalies) {
    for (size_t at = 0; at <= kText.size(); ++at) {
      const std::string text = kText.substr(0, at) + a.bytes + kText.substr(at);
      expectUtf8BlocksAgree<2, false, false>(text, a.what, &taken);
      expectUtf8BlocksAgree<2, true, false>(text, a.what, &taken);
      expectUtf8BlocksAgree<4, false, false>(text, a.what, &taken);
      if (shuffle) {
        expectUtf8BlocksAgree<2, false, true>(text, a.what, &taken);
        expectUtf8BlocksAgree<2, true, true>(text, a.what, &taken);
        expectUtf8BlocksAgree<4, false, true>(text, a.what, &taken);
      }
    }
  }
  // The blocks did the bulk of the work.
  EXPECT_GT(taken, int64_t(kText.size()) * 12 * 3);
}

TEST(EncodingBlocks, Utf8DataBlocksStopWhereTheOutputEnds) {
  // Into every output size: what the blocks write fits and is the start of the
  // whole output.
  const std::string whole = perCharacter<uc::Lenient, 2, false>(kText);
  const auto* p = reinterpret_cast<const Byte*>(kText.data());
  for (size_t size = 0; size <= whole.size(); ++size) {
    for (bool shuffle : {false, true}) {
      if (shuffle && !uc::hasSsse3()) continue;
      std::string out(whole.size() + 32, '\x5A');
      int32_t o = 0;
      auto* dst = reinterpret_cast<Byte*>(out.data());
      const int32_t n = int32_t(kText.size()), room = int32_t(size);
      if (shuffle)
        uc::utf8Blocks<2, false, true>(p, n, 0, dst, room, o);
      else
        uc::utf8Blocks<2, false, false>(p, n, 0, dst, room, o);
      ASSERT_LE(size_t(o), size);
      ASSERT_EQ(out, whole.substr(0, size_t(o)) + std::string(out.size() - size_t(o), '\x5A')) << size;
    }
  }
}

#endif

}  // namespace
