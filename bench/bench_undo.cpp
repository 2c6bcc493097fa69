// The cost of typing into a story and the memory of its undo history.
//
// BM_InsertIntoStory/N: one character inserted into an N-unit story and deleted again (so
// the story keeps its length), each by its own command inside one open sequence, as an
// import or an update types. Into a 100,000-unit story it should cost at most twice what it
// costs in a 100-unit story.
// BM_UndoHistoryMemory: 500 single-character undo steps in a 100,000-unit story; the bytes
// the heap grew by (counter "history_bytes") should stay under 10 MB.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include "indesign/HostIDs.h"
#include "indesign/IApplication.h"
#include "indesign/ICommand.h"
#include "indesign/IDocumentCommands.h"
#include "indesign/IGenericData.h"
#include "indesign/IHierarchy.h"

namespace {

struct Story {
  IDataBase* db = nullptr;
  UID story;
};

Story NewStory(int32 units) {
  InterfacePtr<ICommand> make(CmdUtils::CreateCommand(kNewDocCmdBoss));
  InterfacePtr<INewDocCmdData> data(make, INewDocCmdData::kDefaultIID);
  data->GetParams().masterTextFrame = true;
  CmdUtils::ProcessCommand(make);
  Story s;
  s.db = data->GetNewDocument().GetDataBase();
  for (UID u : s.db->GetUIDs())
    if (s.db->GetClass(u) == kTextStoryBoss) s.story = u;
  InterfacePtr<ITextModel> model(s.db, s.story, ITextModel::kDefaultIID);
  std::u16string text(size_t(units), u'x');
  for (size_t i = 60; i < text.size(); i += 61) text[i] = u' ';
  model->Insert(0, text);
  OzClearUndoHistory();
  return s;
}

void Type(const Story& s, int32 at) {
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kInsertTextCmdBoss));
  cmd->SetItemList(UIDList(s.db, s.story));
  InterfacePtr<IIntData>(cmd, IIntData::kDefaultIID)->Set(at);
  InterfacePtr<IStringData>(cmd, IStringData::kDefaultIID)->Set(PMString("a"));
  CmdUtils::ProcessCommand(cmd);
}

void Erase(const Story& s, int32 at) {
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kDeleteTextCmdBoss));
  cmd->SetItemList(UIDList(s.db, s.story));
  InterfacePtr<IIntData>(cmd, IIntData::kDefaultIID)->Set(at);
  InterfacePtr<IIntData>(cmd, IID_ILENGTHDATA)->Set(1);
  CmdUtils::ProcessCommand(cmd);
}

void BM_InsertIntoStory(benchmark::State& state) {
  OzResetSession();
  Story s = NewStory(int32(state.range(0)));
  ICommandSequence* seq = CmdUtils::BeginCommandSequence();
  int32 n = 0;
  for (auto _ : state) {
    int32 at = (n++ * 7919) % int32(state.range(0));
    Type(s, at);
    Erase(s, at);
  }
  CmdUtils::EndCommandSequence(seq);
  OzResetSession();
}
BENCHMARK(BM_InsertIntoStory)->Arg(100)->Arg(100000);

void BM_UndoHistoryMemory(benchmark::State& state) {
  OzResetSession();
  OzSetUndoHistoryLimit(1000);  // all 500 steps stay
  for (auto _ : state) {
    state.PauseTiming();
    Story s = NewStory(100000);
    size_t before = mallinfo2().uordblks;
    state.ResumeTiming();
    for (int32 i = 0; i < 500; i++) Type(s, (i * 7919) % 100000);
    state.PauseTiming();
    state.counters["history_bytes"] = double(mallinfo2().uordblks - before);
    state.counters["steps"] = OzUndoStepCount();
    OzResetSession();
    state.ResumeTiming();
  }
  OzSetUndoHistoryLimit(kDefaultUndoHistoryLimit);
}
BENCHMARK(BM_UndoHistoryMemory)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
