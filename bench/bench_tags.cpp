// The tag reader against plain decoding: a generated tag file of about 16 MB (paragraphs of
// 40 to 200 characters, an escape every 30 or so, ten translation entries), read by
// SigiloScanner::Run with a counting agent and by OzTextStream::get alone, in Mac Roman and
// UTF-8. A table whose source starts with "e" must keep the reader linear.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "oz/OzDocument.h"
#include "oz/OzStream.h"
#include "oz/OzTextStream.h"
#include "tags/SigiloScanner.h"

namespace {

class CountingAgent : public CTagScannerAgent {
 public:
  int64_t units = 0, paragraphs = 0;
  int32_t PutText(unsigned short*, uint32_t count) override {
    units += count;
    return 0;
  }
  int32_t OnNewParagraph(OzTextAttributeMgr&) override {
    ++paragraphs;
    return 0;
  }
};

// The file: its header and table entries, then paragraphs.
std::string MakeTags(bool utf8, size_t bytes, bool eTable) {
  std::mt19937 rng(19);
  std::string s = utf8 ? "<v2.00><e9>\r" : "<v2.00><e0>\r";
  const char* entries[] = {"(ae,\\#230)", "(oe,\\#156)", "(--,\\m)", "(qq,Q)", "(zz,Z)",
                           "(xyz,X)",     "(kk,K)",     "(jj,J)",   "(ww,W)", "(vv,V)"};
  for (const char* e : entries) {
    s += "<&tte";
    s += e;
    s += ">";
  }
  if (eTable) s += "<&tte(ex,E)>";
  s += "\r";
  const char* words[] = {"the", "quick", "brown", "fox", "jumps", "over", "lazy", "dog", "Caf\xC3\xA9",
                         "na\xC3\xAFve", "einer", "stelle", "cr\xC3\xA8me"};
  const char* markup[] = {"<\\q>", "<\\m>", "<\\!s>", "<\\#233>", "<\\p>", "<\\->"};
  while (s.size() < bytes) {
    size_t len = 40 + rng() % 161, para = 0, sinceTag = 0;
    while (para < len) {
      std::string w = words[rng() % 13];
      if (!utf8) {  // the two-byte letters as their Mac Roman bytes
        std::string m;
        for (size_t i = 0; i < w.size(); ++i) {
          if (uint8_t(w[i]) == 0xC3) {
            uint8_t b = uint8_t(w[++i]);
            m += char(b == 0xA9 ? 0x8E : b == 0xAF ? 0x95 : 0x8F);
          } else {
            m += w[i];
          }
        }
        w = m;
      }
      s += w;
      para += w.size();
      sinceTag += w.size();
      if (sinceTag >= 30) {
        s += markup[rng() % 6];
        sinceTag = 0;
      } else {
        s += ' ';
      }
    }
    s += '\r';
  }
  return s;
}

const std::string& File(bool utf8, bool eTable = false) {
  static std::string files[4];
  std::string& f = files[(utf8 ? 1 : 0) + (eTable ? 2 : 0)];
  if (f.empty()) f = MakeTags(utf8, 16u << 20, eTable);
  return f;
}

void Scan(benchmark::State& state, bool utf8, bool eTable) {
  const std::string& f = File(utf8, eTable);
  OzTextEncoding enc = utf8 ? kOzTextEncodingUTF8 : kOzTextEncodingMacRoman;
  OzDocument doc(static_cast<IDataBase*>(nullptr));
  for (auto _ : state) {
    OzMemoryStreamAgent agent(f.data(), int32_t(f.size()), 0, enc);
    OzTextStream in(&agent, enc, kOzStreamText);
    SigiloScanner scanner(&doc);
    CountingAgent client;
    if (scanner.Run(in, &client) != 0) state.SkipWithError("run failed");
    benchmark::DoNotOptimize(client.units);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.size()));
}

void Decode(benchmark::State& state, bool utf8) {
  const std::string& f = File(utf8);
  OzTextEncoding enc = utf8 ? kOzTextEncodingUTF8 : kOzTextEncodingMacRoman;
  for (auto _ : state) {
    OzMemoryStreamAgent agent(f.data(), int32_t(f.size()), 0, enc);
    OzTextStream in(&agent, enc, kOzStreamText);
    int64_t sum = 0;
    for (int32_t c; (c = in.get()) != -1;) sum += c;
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.size()));
}

void BM_ScanMacRoman(benchmark::State& s) { Scan(s, false, false); }
void BM_DecodeMacRoman(benchmark::State& s) { Decode(s, false); }
void BM_ScanUTF8(benchmark::State& s) { Scan(s, true, false); }
void BM_DecodeUTF8(benchmark::State& s) { Decode(s, true); }
void BM_ScanMacRomanTableStartingWithE(benchmark::State& s) { Scan(s, false, true); }

}  // namespace

BENCHMARK(BM_ScanMacRoman)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeMacRoman)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanUTF8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeUTF8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanMacRomanTableStartingWithE)->Unit(benchmark::kMillisecond);
