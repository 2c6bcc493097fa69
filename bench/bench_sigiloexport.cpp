// The Sigilo export of a long story against writing the same text plainly. The story (made
// once, by an import) has 100,000 paragraphs of 40 to 120 characters in two alternating
// paragraph styles, with a bold word, a size change and an escaped character in every
// fourth paragraph. The export (sigilo_savetext: header, definitions, tags and text) and the
// peer (the story's text read in blocks and put character by character through the same
// kind of text stream, in the same encoding) each write into a byte string in memory.
// Paired: each round runs the peer and then the export; the figures are the medians over
// the rounds (at least 5), with CPU time, wall time and the peak resident memory each took
// above what the process held before it. Goal: the export within 3 times the peer.
//
//   bench_sigiloexport [rounds] [paragraphs] [file]
// With a file, the export is also written there once (to compare the output of two builds).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "BenchTiming.h"
#include "indesign/ICommand.h"
#include "indesign/IDocumentCommands.h"
#include "indesign/IHierarchy.h"
#include "indesign/ISpread.h"
#include "mac/Files.h"
#include "oz/OzApplication.h"
#include "oz/OzPageItem.h"
#include "oz/OzStory.h"
#include "oz/OzStream.h"
#include "oz/OzTextStream.h"
#include "oz/tstring.h"
#include "tags/SigiloExport.h"
#include "tags/SigiloImport.h"
#include "tags/SigilumPlugIn.h"
#include "tags/XClasses.h"

namespace {

using bench::Median;
using bench::Measure;
using bench::Sample;




// The tag text the story is made from.
std::string MakeTags(int paragraphs) {
  std::mt19937 rng(41);
  const char* words[] = {"the", "quick", "brown", "fox", "jumps", "over", "lazy", "dog", "price", "chair", "table"};
  std::string s = "<v2.00><e0>@Body=[S\"\",\"Body\"]<z10>\r@Head=[S\"\",\"Body\"]<z14B>\r";
  for (int p = 0; p < paragraphs; ++p) {
    s += p % 2 ? "@Body:" : "@Head:";
    const size_t length = 40 + rng() % 81;
    std::string text;
    int word = 0;
    while (text.size() < length) {
      if (!text.empty()) text += ' ';
      const char* w = words[rng() % (sizeof words / sizeof words[0])];
      if (p % 4 == 0 && word == 2) text += std::string("<B>") + w + "<B>";
      else if (p % 4 == 0 && word == 4) text += std::string("<z12>") + w + "<z$>";
      else if (p % 4 == 0 && word == 6) text += "<\\@>";
      else text += w;
      ++word;
    }
    s += text + "\r";
  }
  return s;
}

class Story {
 public:
  explicit Story(int paragraphs) {
    OzResetSession();
    sigilo::RegisterAll(kSigiloPluginID);
    if (!sigilo_init()) std::abort();
    static const double kMargins[4] = {36, 36, 36, 36};
    mDoc.reset(OzApplication::CreateDoc(reinterpret_cast<const unsigned char*>("\x01" "B"), 612, 792, kMargins,
                                        false, false, 1, 1, 0, false));
    if (!mDoc) std::abort();
    IDataBase* db = mDoc->GetDataBase();
    UID spread = InterfacePtr<ISpreadList>(db, db->GetRootUID())->GetNthSpreadUID(0);
    UID layer = InterfacePtr<IHierarchy>(db, spread)->GetChildUID(0);
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kNewFrameCmdBoss));
    cmd->SetItemList(UIDList(db, layer));
    INewFrameCmdData::Params& p = InterfacePtr<INewFrameCmdData>(cmd, INewFrameCmdData::kDefaultIID)->GetParams();
    p.bounds = PMRect(36, 36, 576, 756);
    p.textFrame = true;
    if (CmdUtils::ProcessCommand(cmd) != kSuccess) std::abort();
    mFrame = cmd->GetItemList()->First();
    const std::string tags = MakeTags(paragraphs);
    OzRef<XStory> story(new XStory(OzPageItem(mDoc.get(), mFrame)));
    OzMemoryStreamAgent agent(tags.data(), int32_t(tags.size()), 0, kOzTextEncodingMacRoman);
    OzTextStream in(&agent, kOzTextEncodingMacRoman, kOzStreamText);
    sigiloprefs prefs;
    sigilo_initprefs(&prefs);
    prefs.flags0 = kSigiloInterpret;
    prefs.flags1 = 0;  // no undo kept for the import
    if (sigilo_gettext(story.get(), &in, &prefs) != 0) std::abort();
  }
  ~Story() {
    mDoc.reset();
    sigilo_exit();
    OzResetSession();
  }
  OzRef<OzDocument> mDoc;
  UID mFrame;
};

volatile size_t gSink;

void Plain(const Story& s) {
  OzStory story{OzPageItem(s.mDoc.get(), s.mFrame)};
  oz_basic_string<char> bytes;
  {
    OzStringStreamAgent<oz_basic_string<char>> agent(bytes);
    OzTextStream out(&agent, kOzTextEncodingMacRoman, kOzStreamText);
    const int32_t length = story.GetLength();
    UniChar block[128];
    for (int32_t at = 0; at < length;) {
      const int32_t n = std::min<int32_t>(128, length - at);
      if (story.GetText(at, at + n, block, 128) != static_cast<unsigned long>(n)) std::abort();
      for (int32_t i = 0; i < n; ++i) out.put(block[i]);
      at += n;
    }
  }
  gSink = bytes.length();
}

void Export(const Story& s, const char* file = nullptr) {
  OzStory story{OzPageItem(s.mDoc.get(), s.mFrame)};
  oz_basic_string<char> bytes;
  {
    OzStringStreamAgent<oz_basic_string<char>> agent(bytes);
    OzTextStream out(&agent, kOzTextEncodingMacRoman, kOzStreamText);
    sigiloprefs prefs;
    sigilo_initprefs(&prefs);
    if (sigilo_savetext(&out, &story, 0, 0, &prefs) != 0) std::abort();
  }
  gSink = bytes.length();
  if (file && OzWriteFileAside(file, bytes.data(), bytes.length()) != noErr) {
    std::fprintf(stderr, "bench_sigiloexport: cannot write %s\n", file);
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = std::max(5, argc > 1 ? std::atoi(argv[1]) : 7);
  const int paragraphs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 100000;
  Story story(paragraphs);
  if (argc > 3) Export(story, argv[3]);
  std::vector<Sample> peer, writer;
  for (int r = 0; r < rounds; ++r) {
    peer.push_back(Measure([&] { Plain(story); }));
    writer.push_back(Measure([&] { Export(story); }));
  }
  std::printf("sigilo export of a story of %d paragraphs, Mac Roman, into memory\n", paragraphs);
  bench::PrintRow("plain text", peer);
  bench::PrintRow("export", writer);
  bench::PrintRatios("export", "plain text", writer, peer, " (goal: at most 3x)");
  return 0;
}
