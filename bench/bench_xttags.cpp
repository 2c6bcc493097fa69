// The XTension's tag reader against plain decoding of the same bytes through the same stream
// (ozstream_get alone). Paired: each round times the peer and then the reader, one after the
// other, and the figures are the medians over the rounds (at least 5), with CPU time, wall
// time and the peak resident memory each took above what the process held before it.
//
//   bench_xttags [rounds] [case...]
//
// Cases: xlate-cjk (100,000 CJK units in UTF-8 read through a translation table of 3,000
// entries whose sources begin above U+00FF, by the input layer alone); steps-1mb-macroman and
// steps-1mb-utf8 (a 1 MB tag file of text, character and paragraph tags, escapes and macro
// calls, read by the steps to its end without a host story).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchTagText.h"
#include "BenchTiming.h"
#include "xpress/XPDocuments.h"
#include "xtension/ozcvt.h"
#include "xtension/ozstream.h"
#include "xtension/sigilo.h"

namespace {

using bench::Median;
using bench::Measure;
using bench::Sample;




struct Case {
  const char* name;
  const char* what;
  std::function<void()> peer, reader;
};

void Report(const Case& c, int rounds) {
  std::vector<Sample> peer, reader;
  for (int r = 0; r < rounds; ++r) {
    peer.push_back(Measure(c.peer));
    reader.push_back(Measure(c.reader));
  }
  std::printf("%s: %s\n", c.name, c.what);
  bench::PrintRow("plain decoding", peer);
  bench::PrintRow("reader", reader);
  bench::PrintRatios("reader", "plain decoding", reader, peer);
}

// ---- xlate-cjk ----

struct Cjk {
  std::string bytes;                          // UTF-8
  std::vector<std::vector<SInt32>> entries;   // entry records, as the table keeps them
  Cjk() {
    for (int i = 0; i < 100000; ++i) {
      UInt32 c = 0x4E00 + UInt32(i * 7919 % 6000);  // half of them have an entry
      bytes += char(0xE0 | (c >> 12));
      bytes += char(0x80 | ((c >> 6) & 0x3F));
      bytes += char(0x80 | (c & 0x3F));
    }
    for (int i = 0; i < 3000; ++i) {
      // One-unit sources, a few of two units, to two-unit targets.
      std::u16string src(1, char16_t(0x4E00 + 2 * i));
      if (i % 10 == 0) src += char16_t(0x4E01 + 2 * i);
      std::u16string dst = u"\u3400";
      dst += char16_t(0x3400 + i);
      std::vector<SInt32> e(4 + (src.size() + dst.size() + 1) / 2);
      xentry* x = reinterpret_cast<xentry*>(e.data());
      x->next = -1;
      x->srclen = SInt32(src.size());
      x->dstlen = SInt32(dst.size());
      std::copy(src.begin(), src.end(), xentry_units(x));
      std::copy(dst.begin(), dst.end(), xentry_units(x) + src.size());
      entries.push_back(std::move(e));
    }
  }
};

const Cjk& TheCjk() {
  static Cjk c;
  return c;
}

volatile SInt64 gSink;

void DecodeCjk() {
  std::string bytes = TheCjk().bytes;
  ozstream in;
  ozstream_initialize(&in);
  ozstream_attach2string(&in, bytes.data(), SInt32(bytes.size()));
  ozstream_setencoding(&in, kOzEncUTF8, 0);
  SInt64 sum = 0;
  for (SInt32 c; (c = ozstream_get(&in)) >= 0;) sum += c;
  ozstream_finalize(&in);
  gSink = sum;
}

void ReadCjk() {
  std::string bytes = TheCjk().bytes;
  static std::unique_ptr<sigilo_scanner> s(new sigilo_scanner());
  sigilo_initstringscanner(s.get(), kSigiloTagsOn, bytes.data(), 0, SInt32(bytes.size()), kXPNoDoc);
  ozstream_setencoding(&s->stream, kOzEncUTF8, 0);
  if (!sigilo_initxlationtable(s.get())) std::abort();
  for (const auto& e : TheCjk().entries)
    if (!sigilo_xlationenter(s.get(), reinterpret_cast<const xentry*>(e.data()))) std::abort();
  SInt64 sum = 0;
  for (SInt32 c; (c = sigilo_getc(s.get())) >= 0;) sum += c;
  sigilo_finalizescanner(s.get());
  gSink = sum;
}

// ---- steps-1mb ----

// A tag file of about 1 MB: a header, a macro and a translation entry, then paragraphs of
// 40 to 200 characters with character tags every 30 or so, paragraph tags, escapes and a
// macro call now and then.
struct TagFile {
  std::string bytes;
  explicit TagFile(bool utf8) {
    std::mt19937 rng(7);
    bytes = utf8 ? "<v7.00><e9>\r" : "<v7.00><e0>\r";
    bytes += "<&!(price,\"B>!1<B> EUR<\")><&tte(ae,\\#230)>\r";
    const char* const words[] = {"the", "quick", "brown", "fox", "jumps", "over", "lazy", "dog", "oak", "chair",
                                 "lamp", "caf\xC3\xA9", "na\xC3\xAFve"};
    const char* const tags[] = {"<B>", "<I>", "<z12>", "<z(.+1)>", "<\\m>", "<\\!s>", "<c\"Red\">", "<c$>", "<t10>",
                                "<t0>", "<*C>", "<*L>", "<!price(12.50)>", "<\\#233>"};
    bench::AppendTagParagraphs(&bytes, 1u << 20, rng, words, tags, utf8, [&] {
      if (rng() % 4 == 0) bytes += "<*p(10,-10,0,14,0,4)*t(72,0,\"1 \",144,2,\"1.\")>";
    });
  }
};

const TagFile& TheTags(bool utf8) {
  static TagFile mac(false), u8(true);
  return utf8 ? u8 : mac;
}

void DecodeTags(bool utf8) {
  std::string bytes = TheTags(utf8).bytes;
  ozstream in;
  ozstream_initialize(&in);
  ozstream_attach2string(&in, bytes.data(), SInt32(bytes.size()));
  ozstream_setencoding(&in, utf8 ? kOzEncUTF8 : kOzEncMacRoman, 0);
  SInt64 sum = 0;
  for (SInt32 c; (c = ozstream_get(&in)) >= 0;) sum += c;
  ozstream_finalize(&in);
  gSink = sum;
}

void StepTags(bool utf8) {
  std::string bytes = TheTags(utf8).bytes;
  static std::unique_ptr<sigilo_scanner> s(new sigilo_scanner());
  static XPDocRef doc = OzXPNewDocument();
  sigilo_initstringscanner(s.get(), kSigiloTagsOn, bytes.data(), 0, SInt32(bytes.size()), doc);
  ozstream_setencoding(&s->stream, utf8 ? kOzEncUTF8 : kOzEncMacRoman, 0);
  s->curchar = xtdefaultcharrec();
  s->curpara = xtdefaultpararec();
  SInt64 units = 0, errors = 0;
  while (s->outstate != 28) {
    sigilo_stepscanner(s.get());
    if (s->error) ++errors;
    if (s->outstate == 3) units += s->runlen;
  }
  sigilo_finalizescanner(s.get());
  if (errors) std::abort();  // the file is well formed: every tag reads
  gSink = units;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 7;
  const Case cases[] = {
      {"xlate-cjk", "100,000 CJK units (UTF-8), translation table of 3,000 entries above U+00FF", DecodeCjk, ReadCjk},
      {"steps-1mb-macroman", "a 1 MB tag file (Mac Roman) read to its end by the steps", [] { DecodeTags(false); },
       [] { StepTags(false); }},
      {"steps-1mb-utf8", "the same tag file in UTF-8", [] { DecodeTags(true); }, [] { StepTags(true); }},
  };
  TheCjk();
  TheTags(false);
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) == 3) std::printf("load average before: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
  for (const Case& c : cases) {
    bool wanted = argc <= 2;
    for (int i = 2; i < argc; ++i) wanted = wanted || std::strcmp(argv[i], c.name) == 0;
    if (wanted) Report(c, rounds);
  }
  if (getloadavg(load, 3) == 3) std::printf("load average after: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
  return 0;
}
